// Display and debug texts of the CPL reader's errors.
#include "core/cpl/cpl_parse_error.hpp"
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

// Each row pairs one alternative with its display and debug texts. The StrictSchema row checks
// that quotes are escaped only in the debug form.
TEST(CplParseError, DisplayAndDebugTexts) {
    using E = CplParseError;
    // An unnamed row type keeps the table local to this test.
    const struct {
        CplParseError error;
        std::string_view message;
        std::string_view debug;
    } cases[] = {
        {E(E::Xml{bind::BindError::missing_field("Id")}), "XML parse error: missing field `Id`",
         "Xml(\"missing field `Id`\")"},
        {E(E::StrictUnknownXml{"element:Foo"}), "strict unknown XML token(s): element:Foo",
         "StrictUnknownXml(\"element:Foo\")"},
        {E(E::StrictSchema{"x \"y\""}), "strict schema violation: x \"y\"",
         "StrictSchema(\"x \\\"y\\\"\")"},
        {E(E::SignatureVerifierRequired{}),
         "XMLDSIG verifier is required for selected signature mode", "SignatureVerifierRequired"},
        {E(E::SignatureVerificationFailed{"bad digest"}), "XMLDSIG verification failed: bad digest",
         "SignatureVerificationFailed(\"bad digest\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.debug_string(), c.debug);
        // source() must be non-null exactly for the Xml alternative and null for every other.
        EXPECT_EQ(c.error.source() != nullptr, c.error.is<E::Xml>());
    }
}

}  // namespace
}  // namespace pelvane::cpl
