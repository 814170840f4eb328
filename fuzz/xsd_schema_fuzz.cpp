// libFuzzer target for the schema validator: a schema text and an instance text, separated by a
// NUL byte. Any schema must compile or fail with an error, and any instance must validate to a
// list of findings, never a crash or a hang; every finding made at a node has its position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "xml/parser.hpp"
#include "xml/xsd/builder.hpp"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvane::xml;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return 0;
    auto schema_doc = parse(input.substr(0, nul));
    if (!schema_doc) return 0;
    auto schema = xsd::XsdValidator::from_schema_with_composition_state(*schema_doc);
    if (!schema) return 0;
    auto instance = parse(input.substr(nul + 1));
    if (!instance) return 0;
    std::optional<NodeId> root = instance->document_element();
    if (!root) return 0;
    const Element& e = *instance->element(*root);
    std::vector<const xsd::ElementDecl*> decls;
    if (const auto* d = schema->find_global_element(e.name.local_name, e.name.namespace_uri))
        decls.push_back(d);
    // Every global declaration in turn, so that content models meet elements they do not expect.
    for (const auto& [key, decl] : schema->elements) decls.push_back(&decl);
    for (const xsd::ElementDecl* decl : decls) {
        std::vector<ValidationError> findings;
        schema->validate_element(*instance, *root, *decl, findings);
        for (const ValidationError& f : findings) {
            check(!f.message.empty(), "finding has a message");
            check(f.line.has_value() && f.column.has_value(), "finding has a position");
            check(*f.line >= 1 && *f.column >= 1, "position is 1-based");
        }
    }
    return 0;
}
