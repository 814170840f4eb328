// Document arena, links, text content and on-demand line/column lookup.
#include "xml/dom.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pelvane::xml {

namespace {
// Each owned chunk holds at least this many bytes; a single text longer than this gets a chunk of
// exactly its own size (see own).
constexpr std::size_t kChunkSize = 64 * 1024;

// Record arrays of a finished document, kept empty with their capacity for the next document of
// the same thread. Arrays above the limit are freed rather than kept.
constexpr std::size_t kMaxSpareBytes = std::size_t{512} << 20;

// One slot per record array of Document, excluding processing instructions. It holds at most one
// array of each kind, and it is empty while a document on this thread has taken it and not yet
// given it back.
struct SpareArrays {
    std::vector<Node> nodes;
    std::vector<Element> elements;
    std::vector<Attribute> attributes;
    std::vector<NamespaceDeclaration> namespace_declarations;
    std::vector<std::string_view> rebuilt_texts;
};

// A plain pointer, so that a document destroyed after the thread's storage is gone (a static
// one, at exit) finds none and frees its arrays itself.
thread_local SpareArrays* spare_arrays = nullptr;

// Constructed on the first thread_spare call of a thread, it publishes its arrays through
// spare_arrays. Its destructor clears the pointer, so later destructors see nullptr instead of a
// dangling address.
struct SpareArraysOwner {
    SpareArrays arrays;
    SpareArraysOwner() { spare_arrays = &arrays; }
    ~SpareArraysOwner() { spare_arrays = nullptr; }
};

// The local thread_local owner exists only from the first call on each thread. The destructor
// reads spare_arrays directly instead, so it never creates storage on a thread that made no
// document.
SpareArrays* thread_spare() {
    thread_local SpareArraysOwner owner;
    return spare_arrays;
}

template <class T>
void take(std::vector<T>& to, std::vector<T>& from) {
    // Swapping hands the spare capacity to the document and leaves the spare slot with the
    // document's empty array. A second document made while the first lives therefore starts from
    // scratch, not from the first one's records.
    to.swap(from);
    to.clear();
}

template <class T>
void give(std::vector<T>& from, std::vector<T>& to) {
    // Keeps whichever array is larger. For example, spare nodes with capacity 8192 and a document
    // with capacity 4 give nothing back, and the document frees its own. After the swap, the
    // spare's former smaller array is freed with the document.
    if (from.capacity() <= to.capacity() || from.capacity() * sizeof(T) > kMaxSpareBytes) return;
    from.clear();
    to.swap(from);
}
}  // namespace

Document::Document(std::shared_ptr<const std::string> source)
    : source_(std::move(source)), line_index_(std::make_unique<LineIndex>()) {
    if (source_) source_view_ = *source_;
    if (SpareArrays* spare = thread_spare()) {
        take(nodes_, spare->nodes);
        take(elements_, spare->elements);
        take(attributes_, spare->attributes);
        take(namespace_declarations_, spare->namespace_declarations);
        take(rebuilt_texts_, spare->rebuilt_texts);
    }
    // Pushed after the arrays are taken and cleared, so index 0 is always the document node;
    // root() and document_element rely on that.
    nodes_.emplace_back();  // the document node
}

Document::~Document() {
    // Reads the pointer rather than calling thread_spare, so a thread without storage, or one
    // whose storage is already destroyed, simply frees the arrays.
    SpareArrays* spare = spare_arrays;
    if (spare == nullptr) return;
    give(nodes_, spare->nodes);
    give(elements_, spare->elements);
    give(attributes_, spare->attributes);
    give(namespace_declarations_, spare->namespace_declarations);
    give(rebuilt_texts_, spare->rebuilt_texts);
}

Document& Document::operator=(Document&& other) noexcept {
    if (this == &other) return *this;
    // The current contents move into a local whose destructor returns them to the spare storage.
    // The fields of other are emptied by the moves below, so its own destructor gives back
    // nothing.
    Document old(std::move(*this));
    source_ = std::move(other.source_);
    source_view_ = other.source_view_;
    nodes_ = std::move(other.nodes_);
    elements_ = std::move(other.elements_);
    attributes_ = std::move(other.attributes_);
    namespace_declarations_ = std::move(other.namespace_declarations_);
    processing_instructions_ = std::move(other.processing_instructions_);
    rebuilt_texts_ = std::move(other.rebuilt_texts_);
    xml_declaration_ = std::move(other.xml_declaration_);
    doctype_text_ = std::move(other.doctype_text_);
    owned_chunks_ = std::move(other.owned_chunks_);
    line_index_ = std::move(other.line_index_);
    chunk_pos_ = other.chunk_pos_;
    chunk_left_ = other.chunk_left_;
    return *this;
}

NodeId Document::alloc_node(NodeKind kind, std::size_t start_offset) {
    // The returned index stays valid as the arena grows, but the reference n does not outlive the
    // next emplace_back.
    Node& n = nodes_.emplace_back();
    n.kind = kind;
    // Offsets are stored in 32 bits, so a start_offset of 2^32 or more would wrap.
    n.start_offset = static_cast<std::uint32_t>(start_offset);
    return nodes_.size() - 1;
}

void Document::append_child_unchecked(NodeId parent, NodeId child) {
    // Aborts instead of returning an error because a bad id here is a parser invariant broken, not
    // an input error.
    if (parent >= nodes_.size() || child >= nodes_.size()) {
        std::fputs("xml::Document::append_child_unchecked: node id outside the arena\n", stderr);
        std::abort();
    }
    Node& p = nodes_[parent];
    Node& c = nodes_[child];
    c.parent = parent;
    // Appending through last_child keeps each append constant time: the old last child gets the
    // new forward link and the new child the backward one.
    if (p.last_child) {
        nodes_[*p.last_child].next_sibling = child;
        c.prev_sibling = p.last_child;
    } else {
        p.first_child = child;
    }
    p.last_child = child;
}

std::vector<NodeId> Document::children(NodeId node) const {
    std::vector<NodeId> out;
    if (node >= nodes_.size()) return out;
    // The walk stops at the first absent link or the first id past the arena, so a broken chain
    // yields a shorter list rather than an out-of-range read.
    for (OptNodeId c = nodes_[node].first_child; c && *c < nodes_.size();
         c = nodes_[*c].next_sibling)
        out.push_back(*c);
    return out;
}

std::optional<NodeId> Document::document_element() const {
    // Comments and processing instructions before the root are skipped; a document node with no
    // Element child yields nullopt.
    for (OptNodeId c = nodes_[0].first_child; c && *c < nodes_.size(); c = nodes_[*c].next_sibling)
        if (nodes_[*c].kind == NodeKind::Element) return *c;
    return std::nullopt;
}

const Element* Document::element(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != NodeKind::Element) return nullptr;
    return &elements_[nodes_[node].payload];
}

std::string_view Document::text(NodeId node) const {
    if (node >= nodes_.size()) return {};
    return text(nodes_[node]);
}

std::string_view Document::text(const Node& n) const {
    // The markup around CDATA ("<![CDATA[" "]]>") and comments ("<!--" "-->") is not the text.
    auto inside = [&](std::size_t open, std::size_t close) {
        if (n.end_offset < n.start_offset + open + close || n.end_offset > source_view_.size())
            return std::string_view();
        return source_view_.substr(n.start_offset + open,
                                   n.end_offset - n.start_offset - open - close);
    };
    switch (n.kind) {
        case NodeKind::Text:
            // A payload of 0 means the source span itself; otherwise the payload is one more than
            // the index into rebuilt_texts_.
            if (n.payload != 0) return rebuilt_texts_[n.payload - 1];
            return inside(0, 0);
        case NodeKind::CData:
            return inside(9, 3);
        case NodeKind::Comment:
            return inside(4, 3);
        case NodeKind::ProcessingInstruction:
            return processing_instructions_[n.payload].target;
        default:
            return {};
    }
}

std::optional<std::string_view> Document::pi_data(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].kind != NodeKind::ProcessingInstruction)
        return std::nullopt;
    return processing_instructions_[nodes_[node].payload].data;
}

std::string Document::text_content_deep(NodeId node) const {
    std::string out;
    if (node >= nodes_.size()) return out;
    // Iterative pre-order walk: nesting depth is not bounded by the C++ stack.
    NodeId cur = node;
    while (true) {
        const Node& n = nodes_[cur];
        bool descend = false;
        // Only Text and CData nodes contribute. For "<r>a<!--x--><![CDATA[b]]><c>c</c><?p
        // q?></r>", the walk yields "a", "b", then "c" from inside c, giving "abc".
        if (n.kind == NodeKind::Text || n.kind == NodeKind::CData) {
            out.append(text(n));
        } else if (n.first_child && *n.first_child < nodes_.size()) {
            cur = *n.first_child;
            descend = true;
        }
        if (descend) continue;
        // Move to the next sibling, climbing up as needed, never above the start node.
        while (cur != node) {
            const Node& m = nodes_[cur];
            if (m.next_sibling && *m.next_sibling < nodes_.size()) {
                cur = *m.next_sibling;
                break;
            }
            // A node without a parent falls back to the start node, which ends the climb instead
            // of leaving the subtree.
            cur = m.parent.value_or(node);
        }
        // Reached both after the last node of the subtree and when the start node itself is a
        // leaf, such as a single Text node.
        if (cur == node) return out;
    }
}

const std::vector<std::uint32_t>& Document::line_starts() const {
    // Built at most once, even by concurrent const readers. Each entry after 0 is the offset just
    // past a LF, so "\r\n" opens one line and a lone CR opens none. For "<r>\n<a/>\r\n<b/></r>",
    // the starts are {0, 4, 10}.
    std::call_once(line_index_->once, [this] {
        auto& starts = line_index_->line_starts;
        starts.push_back(0);
        const char* base = source_view_.data();
        const char* end = base + source_view_.size();
        for (const char* p = base; p < end;) {
            const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (!hit) break;
            p = static_cast<const char*>(hit) + 1;
            starts.push_back(static_cast<std::uint32_t>(p - base));
        }
    });
    return line_index_->line_starts;
}

std::size_t Document::offset_line(std::size_t offset) const {
    // Offset 0 and an empty source answer without building the index.
    if (offset == 0 || source_view_.empty()) return 1;
    const auto& starts = line_starts();
    // Number of line starts at or before offset; a line start equal to offset follows an LF.
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return static_cast<std::size_t>(it - starts.begin());
}

std::size_t Document::offset_column(std::size_t offset) const {
    if (offset == 0 || source_view_.empty()) return 1;
    const auto& starts = line_starts();
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    // it is never begin here: starts[0] is 0 and offset is at least 1. Offset 4 with starts {0, 4,
    // 10} gives 4 - 4 + 1 = column 1.
    return offset - *(it - 1) + 1;
}

std::size_t Document::node_line(NodeId node) const {
    if (node >= nodes_.size()) return 0;
    return offset_line(nodes_[node].start_offset);
}

std::size_t Document::node_column(NodeId node) const {
    if (node >= nodes_.size()) return 0;
    return offset_column(nodes_[node].start_offset);
}

std::string_view Document::own(std::string_view text) {
    // A present empty text keeps a non-null pointer, so an OptionalText made from it still reads
    // as present.
    if (text.empty()) return std::string_view("", 0);
    // The rest of the current chunk is abandoned when the text does not fit. Chunks are never
    // resized, so every view returned earlier stays valid.
    if (text.size() > chunk_left_) {
        std::size_t size = std::max(kChunkSize, text.size());
        // Bytes are left uninitialised; only the copied ranges are ever handed out.
        owned_chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        chunk_pos_ = owned_chunks_.back().get();
        chunk_left_ = size;
    }
    char* dst = chunk_pos_;
    std::memcpy(dst, text.data(), text.size());
    chunk_pos_ += text.size();
    chunk_left_ -= text.size();
    return {dst, text.size()};
}

std::optional<std::string_view> Element::get_attribute(std::string_view name) const {
    // Matches the local name only, ignoring namespace and prefix, so "lang" finds xml:lang. The
    // first match in attribute order wins.
    for (const Attribute& a : attributes)
        if (a.name.local_name == name) return a.value;
    return std::nullopt;
}

std::optional<std::string_view> Element::get_attribute_ns(std::string_view local_name,
                                                          std::string_view namespace_uri) const {
    for (const Attribute& a : attributes)
        if (a.name.local_name == local_name && a.name.namespace_uri &&
            *a.name.namespace_uri == namespace_uri)
            return a.value;
    return std::nullopt;
}

}  // namespace pelvane::xml
