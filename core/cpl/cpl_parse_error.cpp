// Display and debug texts of the CPL reader's errors.
#include "core/cpl/cpl_parse_error.hpp"
#include "core/cpl/value_types.hpp"

#include <fmt/format.h>

#include "xml/error.hpp"

namespace pelvane::cpl {
namespace {

// Inherits every lambda's call operator, so std::visit gets one callable with an overload per
// alternative. As an aggregate it needs no deduction guide under C++20.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace

// std::visit needs a lambda for every alternative, so a new error kind without a message fails to
// compile. Each lambda puts a fixed label before the payload, and Xml uses the reader error's own
// message.
std::string CplParseError::message() const {
    return std::visit(
        Overloaded{
            [](const Xml& e) { return fmt::format("XML parse error: {}", e.error.message()); },
            [](const StrictUnknownXml& e) {
                return fmt::format("strict unknown XML token(s): {}", e.text);
            },
            [](const StrictSchema& e) {
                return fmt::format("strict schema violation: {}", e.text);
            },
            [](const SignatureVerifierRequired&) {
                return std::string("XMLDSIG verifier is required for selected signature mode");
            },
            [](const SignatureVerificationFailed& e) {
                return fmt::format("XMLDSIG verification failed: {}", e.text);
            },
        },
        value);
}

// Payloads pass through xml::debug_quote, so embedded quotes are escaped: StrictSchema with the
// text x "y" prints as StrictSchema("x \"y\"").
std::string CplParseError::debug_string() const {
    return std::visit(Overloaded{
                          [](const Xml& e) {
                              return fmt::format("Xml({})", xml::debug_quote(e.error.message()));
                          },
                          [](const StrictUnknownXml& e) {
                              return fmt::format("StrictUnknownXml({})", xml::debug_quote(e.text));
                          },
                          [](const StrictSchema& e) {
                              return fmt::format("StrictSchema({})", xml::debug_quote(e.text));
                          },
                          [](const SignatureVerifierRequired&) {
                              return std::string("SignatureVerifierRequired");
                          },
                          [](const SignatureVerificationFailed& e) {
                              return fmt::format("SignatureVerificationFailed({})",
                                                 xml::debug_quote(e.text));
                          },
                      },
                      value);
}

// Only Xml wraps another error. The pointer refers into this object's variant, so it is valid only
// while this error exists and keeps that alternative.
const bind::BindError* CplParseError::source() const {
    const auto* xml = std::get_if<Xml>(&value);
    return xml ? &xml->error : nullptr;
}

}  // namespace pelvane::cpl
