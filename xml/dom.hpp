// The parsed XML document: a node arena addressed by index; node texts are spans of the source
// or, when rebuilt by the parser, entries of a side table.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane::xml {

using NodeId = std::size_t;

// An optional NodeId in four bytes (the arena never holds 2^32 nodes: input is limited to 4 GiB).
class OptNodeId {
  public:
    constexpr OptNodeId() = default;
    constexpr OptNodeId(std::nullopt_t) {}
    constexpr OptNodeId(NodeId id) : v_(static_cast<std::uint32_t>(id)) {}
    constexpr bool has_value() const { return v_ != kNone; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr NodeId operator*() const { return v_; }
    constexpr NodeId value() const { return v_; }
    constexpr NodeId value_or(NodeId d) const { return has_value() ? NodeId{v_} : d; }
    constexpr operator std::optional<NodeId>() const {
        return has_value() ? std::optional<NodeId>(v_) : std::nullopt;
    }
    friend constexpr bool operator==(OptNodeId a, OptNodeId b) = default;

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t v_ = kNone;
};

enum class NodeKind : std::uint8_t {
    Document,
    Element,
    Text,
    CData,
    Comment,
    ProcessingInstruction
};

// An optional text in the 16 bytes of a std::string_view (absent: a null data pointer), read
// like a std::optional<std::string_view>; names are the most numerous records of a tree.
class OptionalText {
  public:
    constexpr OptionalText() = default;
    constexpr OptionalText(std::nullopt_t) {}
    template <class T>
    requires(std::convertible_to<const T&, std::string_view> &&
             !std::same_as<T, OptionalText>) constexpr OptionalText(const T& text)
        : OptionalText(std::string_view(text), 0) {}
    constexpr OptionalText(const std::optional<std::string_view>& text) {
        if (text) *this = OptionalText(*text, 0);
    }

    constexpr bool has_value() const { return view_.data() != nullptr; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr const std::string_view& operator*() const { return view_; }
    constexpr const std::string_view* operator->() const { return &view_; }
    constexpr const std::string_view& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return view_;
    }
    constexpr std::string_view value_or(std::string_view fallback) const {
        return has_value() ? view_ : fallback;
    }
    constexpr void reset() { view_ = {}; }
    constexpr operator std::optional<std::string_view>() const {
        return has_value() ? std::optional<std::string_view>(view_) : std::nullopt;
    }

    // Compares as std::optional does: absent equals absent and nothing else.
    template <class T>
    requires(!std::same_as<T, std::optional<std::string_view>>) friend constexpr bool operator==(
        const OptionalText& a, const T& b) {
        if constexpr (std::same_as<T, OptionalText>) {
            return a.has_value() == b.has_value() && a.view_ == b.view_;
        } else if constexpr (std::same_as<T, std::nullopt_t>) {
            return !a.has_value();
        } else {
            return a.has_value() && a.view_ == std::string_view(b);
        }
    }

    // Not a template, so it is preferred to std::optional's own comparison with any value.
    friend constexpr bool operator==(const OptionalText& a,
                                     const std::optional<std::string_view>& b) {
        return a.has_value() == b.has_value() && (!b || a.view_ == *b);
    }

  private:
    // A present text keeps a non-null pointer even when empty.
    constexpr OptionalText(std::string_view text, int)
        : view_(text.data() != nullptr ? text : std::string_view("", 0)) {}
    std::string_view view_;
};

struct QName {
    std::string_view local_name;
    OptionalText namespace_uri;
    OptionalText prefix;
};

struct Attribute {
    QName name;
    std::string_view value;  // after reference expansion, whitespace as written
    // Offsets into the source: the attribute name, and the raw value between its quotes.
    std::uint32_t name_offset = 0;
    std::uint32_t value_offset = 0;
    std::uint32_t value_end = 0;
};

struct NamespaceDeclaration {
    std::string_view prefix;  // empty for the default namespace
    std::string_view uri;
};

struct Element {
    QName name;
    std::span<const Attribute> attributes;
    std::span<const NamespaceDeclaration> namespace_declarations;
    bool empty_element_tag = false;    // written as <a/>
    std::uint32_t content_offset = 0;  // just after the start tag

    std::optional<std::string_view> get_attribute(std::string_view name) const;
    std::optional<std::string_view> get_attribute_ns(std::string_view local_name,
                                                     std::string_view namespace_uri) const;
};

struct XmlDeclaration {
    std::string_view version;
    std::optional<std::string_view> encoding;
    std::optional<bool> standalone;
};

// 32 bytes: a node names its text by its offsets into the source (Document::text reads it).
struct Node {
    OptNodeId parent;
    OptNodeId first_child;
    OptNodeId last_child;
    OptNodeId next_sibling;
    OptNodeId prev_sibling;
    std::uint32_t start_offset = 0;
    std::uint32_t end_offset = 0;
    NodeKind kind : 3 = NodeKind::Document;
    // Element: index into the document's elements; ProcessingInstruction: index of its target
    // and data; Text: 0 when the text is the source span [start_offset, end_offset), else one
    // more than the index of its rebuilt text.
    std::uint32_t payload : 29 = 0;
};
static_assert(sizeof(Node) <= 32);

struct ProcessingInstruction {
    std::string_view target;
    std::optional<std::string_view> data;  // absent when "?>" follows the target directly
};

namespace detail {
class ParseState;
}

class Document {
  public:
    Document(std::shared_ptr<const std::string> source);
    // The record arrays go back to the thread's spare storage, where the next document made on
    // the thread takes them: memory already touched once is not faulted in and zeroed again.
    ~Document();
    Document(Document&&) noexcept = default;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Building; only the parser calls these.
    NodeId alloc_node(NodeKind kind, std::size_t start_offset);
    void append_child_unchecked(NodeId parent, NodeId child);

    // Reading.
    const std::vector<Node>& nodes() const { return nodes_; }
    const Node* node(NodeId id) const { return id < nodes_.size() ? &nodes_[id] : nullptr; }
    NodeKind kind(NodeId id) const { return nodes_[id].kind; }
    std::size_t size() const { return nodes_.size(); }
    NodeId root() const { return 0; }
    std::string_view source() const { return source_view_; }
    const std::shared_ptr<const std::string>& shared_source() const { return source_; }
    const std::optional<XmlDeclaration>& xml_declaration() const { return xml_declaration_; }
    const std::optional<std::string_view>& doctype_text() const { return doctype_text_; }

    std::vector<NodeId> children(NodeId node) const;
    std::optional<NodeId> document_element() const;
    // Element payload of a node; nullptr when the node is no element or the id is out of range.
    const Element* element(NodeId node) const;
    // Text of a Text, CData or Comment node; PI target; empty otherwise.
    std::string_view text(NodeId node) const;
    std::string_view text(const Node& node) const;
    // Data of a processing instruction (absent when "?>" follows the target directly).
    std::optional<std::string_view> pi_data(NodeId node) const;
    std::string text_content_deep(NodeId node) const;

    // 1-based line and byte column of a node's start (0 for an id outside the arena).
    std::size_t node_line(NodeId node) const;
    std::size_t node_column(NodeId node) const;
    // Line and column of any byte offset into the source, by the same rule.
    std::size_t offset_line(std::size_t offset) const;
    std::size_t offset_column(std::size_t offset) const;

  private:
    friend class detail::ParseState;
    struct LineIndex {
        std::once_flag once;
        std::vector<std::uint32_t> line_starts;
    };
    const std::vector<std::uint32_t>& line_starts() const;

    std::shared_ptr<const std::string> source_;
    std::string_view source_view_;
    std::vector<Node> nodes_;
    std::vector<Element> elements_;
    std::vector<Attribute> attributes_;
    std::vector<NamespaceDeclaration> namespace_declarations_;
    std::vector<ProcessingInstruction> processing_instructions_;
    // Texts of Text nodes that differ from their source span (references expanded, line ends
    // normalised); a node's payload names its entry.
    std::vector<std::string_view> rebuilt_texts_;
    std::optional<XmlDeclaration> xml_declaration_;
    std::optional<std::string_view> doctype_text_;
    // Storage of rebuilt texts and attribute values, in chunks that never move.
    std::vector<std::unique_ptr<char[]>> owned_chunks_;
    std::unique_ptr<LineIndex> line_index_;

  public:
    // Copies text into storage owned by the document and returns a view of the copy.
    std::string_view own(std::string_view text);

  private:
    char* chunk_pos_ = nullptr;
    std::size_t chunk_left_ = 0;
};

}  // namespace pelvane::xml
