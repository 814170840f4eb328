// Root namespace from the root element's own declarations, resolved through its prefix.
#include "core/assetmap/root_namespace.hpp"

#include "xml/parser.hpp"

namespace pelvane::assetmap {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

}  // namespace

std::optional<std::string> detect_root_namespace(const xml::Document& document) {
    auto root = document.document_element();
    if (!root) return std::nullopt;
    const auto* element = document.element(*root);
    // With namespace processing on the parser has already split and resolved the name.
    if (element->name.namespace_uri) {
        if (element->name.namespace_uri->empty()) return std::nullopt;
        return std::string(*element->name.namespace_uri);
    }
    std::string_view raw = element->name.local_name;
    if (element->name.prefix) return std::nullopt;  // resolved to nothing
    auto [prefix, local] = xml::split_qname(raw);
    std::string_view wanted = prefix.value_or(std::string_view());
    if (wanted == "xml") return std::string(kXmlNamespace);
    for (const auto& declaration : element->namespace_declarations) {
        if (declaration.prefix != wanted) continue;
        // xmlns="" leaves the root in no namespace.
        if (declaration.uri.empty()) return std::nullopt;
        return std::string(declaration.uri);
    }
    return std::nullopt;
}

std::optional<std::string> detect_root_namespace(std::string_view text) {
    xml::ParserOptions options;
    options.namespace_processing = false;
    auto document = xml::Parser::parse(options, text);
    if (!document) return std::nullopt;
    return detect_root_namespace(*document);
}

}  // namespace pelvane::assetmap
