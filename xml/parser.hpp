// XML 1.0 parser: text in, Document or the first XmlError out; no I/O, fixed limits.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "xml/dom.hpp"
#include "xml/error.hpp"

namespace pelvane::xml {

struct ParserOptions {
    std::uint64_t entity_expansion_budget = 1048576;
    std::uint32_t max_depth = 128;
    bool namespace_processing = true;
    // Ends the parse at the root element's end tag: whatever follows it (comments, processing
    // instructions, stray markup or text) is not read and cannot fail the parse.
    bool stop_after_root_element = false;
};

// Running out of memory is not a fault of the document: std::bad_alloc leaves the parse.
class Parser {
  public:
    // The text is shared with the returned document, which keeps it alive.
    static std::expected<Document, XmlError> parse(const ParserOptions& options,
                                                   std::shared_ptr<const std::string> text);
    // Copies the text into storage the document owns.
    static std::expected<Document, XmlError> parse(const ParserOptions& options,
                                                   std::string_view text);
};

std::expected<Document, XmlError> parse(std::string_view text);
std::expected<Document, XmlError> parse(std::shared_ptr<const std::string> text);

// Character classes of XML 1.0 (fifth edition).
constexpr bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}
constexpr bool is_name_start_char(char32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C ||
           c == 0x200D || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
           (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
constexpr bool is_name_char(char32_t c) {
    return is_name_start_char(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

struct SplitQName {
    std::optional<std::string_view> prefix;
    std::string_view local;
};
constexpr SplitQName split_qname(std::string_view name) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size())
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

}  // namespace pelvane::xml
