// libFuzzer target for the XML parser: any input must give a document or an error, never a
// crash, and a document's links, offsets and texts must stay inside what it owns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "xml/namespace.hpp"
#include "xml/parser.hpp"

namespace {

// Aborting makes libFuzzer record the input as a crash, and the message says which invariant
// failed.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Visits every node id from 0 to size() - 1 and checks its offsets and links against the source
// length and the arena size.
void walk(const pelvane::xml::Document& doc) {
    using namespace pelvane::xml;
    const std::size_t n = doc.size();
    const std::size_t len = doc.source().size();
    for (NodeId id = 0; id < n; ++id) {
        const Node& node = doc.nodes()[id];
        check(node.start_offset <= len && node.end_offset <= len, "offset inside source");
        // Only node 0 may lack a parent, and a parent's id must be lower than its child's, so
        // following parent links always ends at node 0.
        if (id != 0) check(node.parent.has_value() && *node.parent < id, "parent before child");
        if (node.first_child) check(*node.first_child < n, "child inside arena");
        // A next_sibling link must be matched by that sibling's prev_sibling pointing back to this
        // node.
        if (node.next_sibling) check(doc.nodes()[*node.next_sibling].prev_sibling == id, "links");
        (void)doc.node_line(id);
        (void)doc.node_column(id);
        if (const Element* e = doc.element(id)) {
            for (const Attribute& a : e->attributes) {
                check(a.value_offset <= a.value_end && a.value_end <= len, "raw value offsets");
                // The volatile read touches the last byte of the value, so a sanitizer reports a
                // view that points outside memory the document owns.
                volatile char sink = a.value.empty() ? 0 : a.value.back();
                (void)sink;
            }
            for (const NamespaceDeclaration& d : e->namespace_declarations) {
                volatile char sink = d.uri.empty() ? 0 : d.uri.back();
                (void)sink;
            }
            (void)build_resolver_for_node(doc, id).resolve_default();
        }
        std::string_view t = doc.text(id);
        volatile char sink = t.empty() ? 0 : t.front();
        (void)sink;
    }
    // Deep text of the root element is gathered once, after every node has passed its own checks.
    if (auto root = doc.document_element()) (void)doc.text_content_deep(*root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same input is parsed once with namespace processing and once without, so both code paths
    // meet it.
    for (bool ns : {true, false}) {
        pelvane::xml::ParserOptions options;
        options.namespace_processing = ns;
        // Both runs use the same entity expansion budget, 65536.
        options.entity_expansion_budget = 65536;
        auto doc = pelvane::xml::Parser::parse(options, text);
        if (doc)
            walk(*doc);
        else
            (void)doc.error().debug_string();
    }
    return 0;
}
