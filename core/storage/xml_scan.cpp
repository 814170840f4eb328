// Flattens a service answer, parsed by the program's XML engine, into start and leaf events.
#include "core/storage/xml_scan.hpp"

#include "xml/parser.hpp"

namespace pelvane::storage {

namespace {

// Recursively emits a Start event for the element, then the events of its child elements in
// document order, then one Leaf with the joined Text and CData children only if it had no child
// element. For example, <a><b>x</b>y</a> yields Start "a", Start "a/b", Leaf "a/b" "x", and no
// leaf for "a", so its "y" is dropped.
void walk(const xml::Document& doc, xml::NodeId id, const std::string& parent_path,
          std::vector<XmlEvent>& events) {
    const xml::Element* element = doc.element(id);
    // With namespace processing off the element name keeps its prefix, so splitting it turns
    // "s3:ListBucketResult" into "ListBucketResult" and paths hold local names only.
    const std::string_view name = xml::split_qname(element->name.local_name).local;
    const std::string path =
        parent_path.empty() ? std::string(name) : parent_path + "/" + std::string(name);
    events.push_back({XmlEvent::Kind::Start, path, {}});
    bool has_child_element = false;
    std::string text;
    for (const xml::NodeId child : doc.children(id)) {
        const auto kind = doc.kind(child);
        if (kind == xml::NodeKind::Element) {
            has_child_element = true;
            walk(doc, child, path, events);
        } else if (kind == xml::NodeKind::Text || kind == xml::NodeKind::CData) {
            text += doc.text(child);
        }
    }
    // An element with no content, such as <Owner attr='>'/>, still gets a Leaf with empty text.
    if (!has_child_element) events.push_back({XmlEvent::Kind::Leaf, path, std::move(text)});
}

}  // namespace

// Fails when the parser rejects the text or when there is no document element; otherwise the first
// event is always the root's Start.
std::expected<std::vector<XmlEvent>, std::string> scan_xml(std::string_view text) {
    xml::ParserOptions options;
    options.namespace_processing = false;  // answers are matched on local names
    auto doc = xml::Parser::parse(options, text);
    if (!doc) return std::unexpected(std::string("malformed XML answer"));
    const auto root = doc->document_element();
    if (!root) return std::unexpected(std::string("XML answer without an element"));
    std::vector<XmlEvent> events;
    walk(*doc, *root, {}, events);
    return events;
}

// Only Leaf events are searched, first match in document order.
std::optional<std::string> first_leaf(const std::vector<XmlEvent>& events,
                                      std::string_view suffix) {
    for (const auto& event : events) {
        if (event.kind != XmlEvent::Kind::Leaf) continue;
        const std::string_view p = event.path;
        // The suffix must be the whole path or end right after a "/": for path
        // "ListBucketResult/Contents/Owner", suffix "Owner" matches, but "wner" fails because the
        // character before it is 'O', not '/'.
        if (p == suffix || (p.size() > suffix.size() && p.ends_with(suffix) &&
                            p[p.size() - suffix.size() - 1] == '/')) {
            return event.text;
        }
    }
    return std::nullopt;
}

}  // namespace pelvane::storage
