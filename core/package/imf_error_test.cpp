// Message, cause and debug texts of the loader's error and its error chain.
#include "core/package/imf_error.hpp"

#include <gtest/gtest.h>

namespace pelvane::package {
namespace {

// One expectation row: the error, its message, the causes its chain must carry, and its debug
// text.
struct ImfCase {
    ImfError error;
    std::string message;
    std::vector<std::string> causes;
    std::string debug;
};

// Has one case per variant, each checking all four outputs. Both the static factories and the
// direct Value constructor are exercised.
TEST(ImfError, MessagesCausesAndDebugForms) {
    const std::vector<ImfCase> cases = {
        {ImfError::io(
             storage::IoError::from_text("backend error: S3 ListObjectsV2: service error")),
         "IO error: backend error: S3 ListObjectsV2: service error",
         {"backend error: S3 ListObjectsV2: service error"},
         "Io(\"backend error: S3 ListObjectsV2: service error\")"},
        {ImfError{ImfError::AssetMapParse{"missing field `Id`", "Field(\"Id\")"}},
         "AssetMap parse error: missing field `Id`",
         {"missing field `Id`"},
         "AssetMapParse(Field(\"Id\"))"},
        {ImfError{ImfError::CplParse{"XML error: bad", "Xml(\"bad\")"}},
         "CPL parse error: XML error: bad",
         {"XML error: bad"},
         "CplParse(Xml(\"bad\"))"},
        {ImfError{ImfError::Uuid{"zz"}}, "UUID error: zz", {}, "Uuid(\"zz\")"},
        {ImfError::missing_file("ASSETMAP.xml"),
         "Missing required file: ASSETMAP.xml",
         {},
         "MissingFile(\"ASSETMAP.xml\")"},
        {ImfError{ImfError::InvalidStructure{"two roots"}},
         "Invalid IMF package structure: two roots",
         {},
         "InvalidStructure(\"two roots\")"},
        {ImfError::unreadable_file("ASSETMAP.xml", "not a regular file"),
         "ASSETMAP.xml could not be read: not a regular file",
         {},
         "UnreadableFile(\"ASSETMAP.xml\", \"not a regular file\")"},
    };
    // Each row checks message and debug, then checks that to_chain keeps the same message. The
    // chain's causes come from source_message: one for Io and the two reader variants, none for
    // the text variants.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.debug(), c.debug);
        const ErrorChain chain = c.error.to_chain();
        EXPECT_EQ(chain.message(), c.message);
        EXPECT_EQ(chain.causes(), c.causes);
    }
}

// context pushes the previous outermost message in front of the existing causes, so the causes
// stay ordered outermost first and grow from one to two here.
TEST(ErrorChain, ContextPushesTheOldMessageDown) {
    const ErrorChain chain =
        ErrorChain("IO: Not a directory (os error 20)", {"Not a directory (os error 20)"})
            .context("loading package");
    EXPECT_EQ(chain.message(), "loading package");
    EXPECT_EQ(chain.causes(), (std::vector<std::string>{"IO: Not a directory (os error 20)",
                                                        "Not a directory (os error 20)"}));
}

}  // namespace
}  // namespace pelvane::package
