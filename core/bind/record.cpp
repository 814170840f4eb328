// The walk that binds one element onto a record's member table.
#include "core/bind/record.hpp"

#include <fmt/format.h>

#include <memory>

#include "xml/parser.hpp"

namespace pelvane::bind {
namespace detail {
namespace {

// Per-member progress in `state`, which read_record zero-fills so every member starts kUnseen. A
// single member or an attribute goes to kSeen once read. A list is kInRun while its run is open
// and kRunEnded once another child breaks it, so a later item of that list is a duplicate.
enum MemberState : std::uint8_t { kUnseen = 0, kSeen, kInRun, kRunEnded };

constexpr std::ptrdiff_t kNone = -1;

// Matches only names of the form "@key": for key "id", the name "@id" passes (size 3 == 2 + 1, '@'
// first, then "id"), while a plain "id" element name never does.
std::ptrdiff_t find_attribute_member(std::span<const MemberSpec> members, std::string_view key) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        for (auto name : members[i].all_names()) {
            if (name.size() == key.size() + 1 && name[0] == '@' && name.substr(1) == key) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
    }
    return kNone;
}

struct ElementMatch {
    std::ptrdiff_t index = kNone;
    std::size_t name = 0;  // which of the member's names matched
};

// Also reports which of the member's names matched, so runs can be told apart by name: with names
// {"Chunk", "Piece"}, a "Piece" after "Chunk" items gives name 1 against the open run's 0 and ends
// that run.
ElementMatch find_element_member(std::span<const MemberSpec> members, std::string_view key) {
    // "@x" and "$text" never equal an element's local name: names cannot hold "@" or "$".
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto names = members[i].all_names();
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (names[n] == key) return {static_cast<std::ptrdiff_t>(i), n};
        }
    }
    return {};
}

// Stamps the node's line and column on the error, so structure and duplicate errors point at the
// offending node rather than the record's element.
BindError at_node(BindError error, const xml::Document& document, xml::NodeId node) {
    error.at(document.node_line(node), document.node_column(node));
    return error;
}

// Notes the member element `node` when it stands outside the namespace expected of it.
void check_namespace(ForeignMembers& sink, const ElementNamespace& document_namespace,
                     const MemberSpec& member, const xml::Document& document, xml::NodeId node,
                     const xml::Element& element, const NamespaceScope* scope) {
    const auto found = element_namespace(element, scope);
    // An empty namespace_uri means the member is expected in the document element's namespace. The
    // expected list handed to the note is empty when that namespace is not a URI.
    if (member.namespace_uri.empty()) {
        if (found == document_namespace) return;
        const bool none = document_namespace.kind != ElementNamespace::Kind::Uri;
        note_foreign_member(sink, document, node, found,
                            none ? std::span<const std::string_view>()
                                 : std::span<const std::string_view>(&document_namespace.text, 1));
        return;
    }
    // A member declared in its own namespace passes only on a URI result with exactly that text;
    // an unprefixed or undeclared element is noted.
    if (found.kind == ElementNamespace::Kind::Uri && found.text == member.namespace_uri) return;
    note_foreign_member(sink, document, node, found, {&member.namespace_uri, 1});
}

}  // namespace

std::expected<void, BindError> bind_element(const Source& source,
                                            std::span<const MemberSpec> members,
                                            std::span<std::uint8_t> state, void* record) {
    if (!source.is_element()) {
        return std::unexpected(source.located(
            BindError::structure(fmt::format("field `{}` must be an element", source.label()))));
    }
    const auto& document = source.document();
    const xml::NodeId id = source.node();
    const auto* element = document.element(id);

    // Prefixes are dropped, so "a:id" and "b:id" both match "@id" and the second one fails as a
    // duplicate.
    for (const auto& attribute : element->attributes) {
        auto index = find_attribute_member(members, local_name(attribute.name.local_name));
        if (index == kNone) continue;
        const auto& member = members[index];
        auto attribute_source = Source::attribute(document, id, attribute, member.label);
        if (state[index] != kUnseen) {
            return std::unexpected(
                attribute_source.located(BindError::duplicate_field(member.label)));
        }
        state[index] = kSeen;
        // A failed member read ends the bind at once. read_record then discards the half-filled
        // record.
        if (auto read = member.read(record, attribute_source); !read) return read;
    }

    // The context is null for a Source made without one. Then no stray text is noted, no namespace
    // is checked, and text after a list item fails.
    const ReadContext* context = source.context();
    StrayTexts* stray = context != nullptr ? context->options.stray_texts : nullptr;
    ForeignMembers* foreign = context != nullptr ? context->options.foreign_members : nullptr;
    const bool stray_after_item =
        context != nullptr && context->options.text_after_item == TextAfterItem::IsStray;
    // The declarations in scope for the children: this element's on top of its ancestors'.
    const bool declares = foreign != nullptr && !element->namespace_declarations.empty();
    // A new scope is built only when namespaces are checked and this element declares some;
    // otherwise children share the parent's scope pointer.
    const NamespaceScope own_scope =
        declares ? NamespaceScope::inside(element->namespace_declarations, source.scope())
                 : NamespaceScope{};
    const NamespaceScope* scope = declares ? &own_scope : source.scope();

    // kNone when the record has no "$text" member, which makes every non-empty text run stray.
    const std::ptrdiff_t text_member = find_element_member(members, "$text").index;
    std::ptrdiff_t open_list = kNone;
    std::size_t open_list_name = 0;
    const auto& nodes = document.nodes();
    // The children since the last child element: text, CDATA, comments and processing
    // instructions, bound as one text between two tags.
    xml::OptNodeId run_first;
    std::string text_run;

    auto flush_text = [&](xml::OptNodeId stop) -> std::expected<void, BindError> {
        if (!run_first) return {};
        text_run.clear();
        const xml::OptNodeId text_node = append_text_run(document, run_first, stop, text_run);
        run_first = std::nullopt;
        if (text_run.empty()) return {};
        // Inside an open run, without the stray rule, only blank text passes. Anything else is a
        // Structure error at the text node.
        if (open_list != kNone && !stray_after_item) {
            // Blank text (from references or CDATA) between items is no content.
            if (text_run.find_first_not_of(" \t\r\n") == std::string::npos) return {};
            return std::unexpected(at_node(
                BindError::structure(fmt::format("unexpected text after an item of list `{}`",
                                                 members[open_list].label)),
                document, *text_node));
        }
        // With the stray rule, text after an item is noted as stray even when the record has a
        // text member, because open_list is still set.
        if (text_member == kNone || open_list != kNone) {
            // The record has no place for it, so it is left out of the value. It is recorded
            // only when someone collects it and it is more than white space, and built only while
            // the collector keeps places, so ordinary documents pay nothing.
            if (stray != nullptr) note_stray_text(*stray, document, id, *text_node, text_run);
            return {};
        }
        const auto& member = members[text_member];
        // Text on both sides of a child is two runs. With a "$text" member, "<A>x<B/>y</A>" reads
        // "x", then "y" finds kSeen and fails as a duplicate.
        if (state[text_member] != kUnseen) {
            return std::unexpected(
                at_node(BindError::duplicate_field(member.label), document, *text_node));
        }
        state[text_member] = kSeen;
        return member.read(record, Source::text(document, id, text_run, member.label));
    };

    for (auto child = nodes[id].first_child; child; child = nodes[*child].next_sibling) {
        const auto& node = nodes[*child];
        if (node.kind != xml::NodeKind::Element) {
            if (!run_first) run_first = child;
            continue;
        }
        // Flushing before each child element splits text at tags, so text after a list item is
        // judged while the run is still open.
        if (auto flushed = flush_text(child); !flushed) return flushed;

        const auto* child_element = document.element(*child);
        const auto match = find_element_member(members, local_name(child_element->name.local_name));
        const auto index = match.index;
        // A run is of one name: the list's other name after it starts a second run.
        if (open_list != kNone && (open_list != index || open_list_name != match.name)) {
            state[open_list] = kRunEnded;
            open_list = kNone;
        }
        if (index == kNone) continue;
        const auto& member = members[index];
        if (member.is_list()) {
            // Items of an open run repeat freely; only a second run is rejected.
            if (state[index] == kRunEnded) {
                return std::unexpected(
                    at_node(BindError::duplicate_field(member.label), document, *child));
            }
            state[index] = kInRun;
            open_list = index;
            open_list_name = match.name;
        } else {
            if (state[index] != kUnseen) {
                return std::unexpected(
                    at_node(BindError::duplicate_field(member.label), document, *child));
            }
            state[index] = kSeen;
        }
        // A foreign namespace is only noted; the member's value is still read below.
        if (foreign != nullptr) {
            check_namespace(*foreign, context->document_namespace, member, document, *child,
                            *child_element, scope);
        }
        // The child gets this read's context and the scope in force here, so notes and namespace
        // checks reach nested records.
        if (auto read = member.read(
                record, Source::element(document, *child, member.label, context, scope));
            !read) {
            return read;
        }
    }
    // Catches text after the last child element, or the whole content when there are no child
    // elements.
    if (auto flushed = flush_text(std::nullopt); !flushed) return flushed;

    // Runs only after every child is read, so an earlier structural error wins. A required list
    // with no item is still kUnseen and reports missing.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].is_required() && state[i] == kUnseen) {
            return std::unexpected(
                at_node(BindError::missing_field(members[i].label), document, id));
        }
    }
    return {};
}

}  // namespace detail

ElementNamespace document_namespace(const xml::Document& document, xml::NodeId root) {
    auto found = element_namespace(document, root);
    // Any result that is not a URI (no namespace, or an undeclared prefix) collapses to the
    // default ElementNamespace.
    if (found.kind != ElementNamespace::Kind::Uri) return {};
    return found;
}

namespace {

std::expected<xml::Document, BindError> parse_without_namespaces(
    std::shared_ptr<const std::string> text, bool stop_after_root) {
    xml::ParserOptions options;
    // The parser does no namespace processing. Names keep their prefixes, and local_name strips
    // them where members are matched.
    options.namespace_processing = false;
    options.stop_after_root_element = stop_after_root;
    auto document = xml::Parser::parse(options, std::move(text));
    if (!document) return std::unexpected(BindError::xml(document.error()));
    return std::move(*document);
}

}  // namespace

std::expected<xml::Document, BindError> parse_document(std::string_view text) {
    // Copies the text into a shared string that the document holds.
    return parse_without_namespaces(std::make_shared<const std::string>(text), false);
}

std::expected<xml::Document, BindError> parse_document_to_root_end(std::string_view text) {
    return parse_without_namespaces(std::make_shared<const std::string>(text), true);
}

std::expected<xml::Document, BindError> parse_document_to_root_end(
    std::shared_ptr<const std::string> text) {
    // Shares the caller's string instead of copying it.
    return parse_without_namespaces(std::move(text), true);
}

}  // namespace pelvane::bind
