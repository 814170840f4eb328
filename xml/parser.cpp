// Placeholder until the parser lands.
#include "xml/parser.hpp"

namespace pelvane::xml {
std::expected<Document, XmlError> Parser::parse(const ParserOptions&,
                                                std::shared_ptr<const std::string>) {
    return std::unexpected(XmlError::parse("not implemented", 0, 0));
}
std::expected<Document, XmlError> Parser::parse(const ParserOptions& o, std::string_view text) {
    return parse(o, std::make_shared<const std::string>(text));
}
std::expected<Document, XmlError> parse(std::string_view text) {
    return Parser::parse({}, text);
}
std::expected<Document, XmlError> parse(std::shared_ptr<const std::string> text) {
    return Parser::parse({}, std::move(text));
}
}  // namespace pelvane::xml
