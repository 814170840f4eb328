// XmlError construction, message texts and the fixed debug rendering.
#include "xml/error.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "xml/quote.hpp"

namespace pelvane::xml {

// Each factory wraps its arguments in one alternative of the variant value; line and column come
// from the caller.
XmlError XmlError::well_formedness(std::string message, std::size_t line, std::size_t column) {
    return XmlError(WellFormednessError{std::move(message), line, column});
}
XmlError XmlError::parse(std::string message, std::size_t line, std::size_t column) {
    return XmlError(ParseError{std::move(message), line, column});
}
XmlError XmlError::namespace_error(std::string message, std::size_t line, std::size_t column) {
    return XmlError(NamespaceError{std::move(message), line, column});
}
// Validation errors start with no line, column or element path, so line() and column() report none
// for them.
XmlError XmlError::validation(std::string message) {
    return XmlError(ValidationError{std::move(message), std::nullopt, std::nullopt, std::nullopt});
}

namespace {

// Lets several lambdas act as one visitor. A generic lambda catches every alternative that no
// specific lambda names, because an exact non-template match wins overload resolution.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// Deduction guide so Overload{...} can be written without template arguments.
template <class... F>
Overload(F...) -> Overload<F...>;

// Writes "Some(n)" or "None", matching the rest of the debug format.
void append_optional(std::string& out, const std::optional<std::size_t>& v) {
    if (v)
        out += fmt::format("Some({})", *v);
    else
        out += "None";
}

}  // namespace

// Counts line feeds before the offset and measures the column from the last one; an offset past
// the end is clamped. Columns count bytes, not characters: in "ab\ncd" at offset 4, the line goes
// up by one and the column is 2.
TextPosition text_position(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    TextPosition at;
    at.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_lf = before.rfind('\n');
    at.column = last_lf == std::string_view::npos ? before.size() + 1 : before.size() - last_lf;
    return at;
}

// End of input has a fixed text; every other alternative supplies its own message field.
std::string XmlError::message() const {
    return std::visit(
        Overload{[](const UnexpectedEof&) { return std::string("Unexpected end of input"); },
                 [](const auto& e) { return e.message; }},
        value);
}

// Kinds without a position give none, and validation passes its own optional through; column()
// below follows the same rule.
std::optional<std::size_t> XmlError::line() const {
    return std::visit(Overload{[](const UnexpectedEof&) { return std::optional<std::size_t>(); },
                               [](const XPathError&) { return std::optional<std::size_t>(); },
                               [](const ValidationError& e) { return e.line; },
                               [](const auto& e) { return std::optional<std::size_t>(e.line); }},
                      value);
}

std::optional<std::size_t> XmlError::column() const {
    return std::visit(Overload{[](const UnexpectedEof&) { return std::optional<std::size_t>(); },
                               [](const XPathError&) { return std::optional<std::size_t>(); },
                               [](const ValidationError& e) { return e.column; },
                               [](const auto& e) { return std::optional<std::size_t>(e.column); }},
                      value);
}

// Renders a Rust-like debug form that the tests compare exactly; "{{" and "}}" are fmt escapes for
// literal braces.
std::string XmlError::debug_string() const {
    auto positioned = [](std::string_view variant, std::string_view type, const auto& e) {
        return fmt::format("{}({} {{ message: {}, line: {}, column: {} }})", variant, type,
                           debug_quote(e.message), e.line, e.column);
    };
    return std::visit(
        Overload{
            [&](const WellFormednessError& e) {
                return positioned("WellFormedness", "WellFormednessError", e);
            },
            [&](const NamespaceError& e) { return positioned("Namespace", "NamespaceError", e); },
            [&](const ParseError& e) { return positioned("Parse", "ParseError", e); },
            [](const XPathError& e) {
                return fmt::format("XPath(XPathError {{ message: {} }})", debug_quote(e.message));
            },
            [](const ValidationError& e) {
                // Each optional is printed as Some or None, the element path included.
                std::string out = "Validation(ValidationError { message: " + debug_quote(e.message);
                out += ", line: ";
                append_optional(out, e.line);
                out += ", column: ";
                append_optional(out, e.column);
                out += ", element_path: ";
                out += e.element_path ? "Some(" + debug_quote(*e.element_path) + ")" : "None";
                out += " })";
                return out;
            },
            [](const UnexpectedEof&) { return std::string("UnexpectedEof"); }},
        value);
}

}  // namespace pelvane::xml
