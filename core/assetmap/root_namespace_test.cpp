// The root namespace is the root element's own, through its prefix or its default declaration.
#include "core/assetmap/root_namespace.hpp"

#include <gtest/gtest.h>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/packing_list.hpp"

namespace pelvane::assetmap {
namespace {

// One row of the table: `name` labels the case in failure output and in the generated test name,
// and an absent `uri` means the root should be found in no namespace.
struct NamespaceCase {
    const char* name;
    const char* xml;
    std::optional<std::string> uri;
};

class RootNamespace : public testing::TestWithParam<NamespaceCase> {};

// The text overload parses with namespace processing off, so each case exercises the search
// through the root element's own declarations.
TEST_P(RootNamespace, IsTheRootElementsOwn) {
    EXPECT_EQ(detect_root_namespace(GetParam().xml), GetParam().uri) << GetParam().name;
}

// The prefixed root resolves through `xmlns:cpl` even though a default is also declared. A prefix
// with no declaration gives no namespace even with a default present, because the default never
// stands in for a prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootNamespace,
    testing::Values(
        NamespaceCase{"default", R"(<CompositionPlaylist xmlns="urn:a"/>)", "urn:a"},
        NamespaceCase{"kept untrimmed", "<a xmlns=\" urn:a\n\"/>", " urn:a\n"},
        // A root written with a prefix resolves through it.
        NamespaceCase{"prefixed root",
                      R"(<cpl:CompositionPlaylist xmlns="urn:other" xmlns:cpl="urn:cpl"/>)",
                      "urn:cpl"},
        NamespaceCase{"prefix declared only",
                      R"(<cpl:A xmlns:cpl="urn:cpl"><B xmlns="urn:dsig"/></cpl:A>)", "urn:cpl"},
        // Declarations elsewhere in the text are not the root's.
        NamespaceCase{"declaration in a comment",
                      R"(<!-- <x xmlns="urn:comment"/> --><A><B xmlns="urn:child"/></A>)",
                      std::nullopt},
        NamespaceCase{"declaration on a descendant only", R"(<A><Signature xmlns="urn:dsig"/></A>)",
                      std::nullopt},
        NamespaceCase{"undeclared prefix", R"(<p:A xmlns="urn:a"/>)", std::nullopt},
        NamespaceCase{"empty declaration", R"(<A xmlns=""/>)", std::nullopt},
        NamespaceCase{"single quotes and spaces", "<?xml version=\"1.0\"?>\n<A xmlns = 'urn:a'/>",
                      "urn:a"},
        NamespaceCase{"not well-formed", R"(<A xmlns="urn:a">)", std::nullopt}),
    [](const testing::TestParamInfo<NamespaceCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', e.g. "not well-formed" becomes "not_well_formed" and "kept untrimmed"
        // becomes "kept_untrimmed".
        std::string name;
        for (char ch : std::string_view(info.param.name)) name += std::isalnum(ch) ? ch : '_';
        return name;
    });

// Detection keeps the URI untrimmed, and classification trims it before an exact, case-sensitive
// match. So a leading space and trailing newline still match DCinema2007, while a trailing '/' or
// an uppercase scheme falls to Other carrying the text as given.
TEST(RootNamespace, ClassificationTrimsAndComparesExactly) {
    EXPECT_TRUE(classify_asset_map_namespace(" http://www.smpte-ra.org/schemas/429-9/2007/AM\n")
                    .is<AssetMapNamespace::DCinema2007>());
    // An absent namespace classifies as Other with empty text, so callers need not treat "no
    // namespace" apart from an unknown one.
    EXPECT_EQ(classify_asset_map_namespace(std::nullopt),
              AssetMapNamespace{AssetMapNamespace::Other{""}});
    EXPECT_EQ(classify_asset_map_namespace("http://www.smpte-ra.org/schemas/429-9/2007/AM/"),
              AssetMapNamespace{
                  AssetMapNamespace::Other{"http://www.smpte-ra.org/schemas/429-9/2007/AM/"}});
    EXPECT_TRUE(classify_pkl_namespace("http://www.smpte-ra.org/ns/2067-2/2020")
                    .is<PklNamespace::Imf2020>());
    EXPECT_EQ(classify_pkl_namespace("http://www.smpte-ra.org/schemas/2067-2/2020"),
              PklNamespace{PklNamespace::Other{"http://www.smpte-ra.org/schemas/2067-2/2020"}});
    EXPECT_EQ(classify_pkl_namespace("HTTP://www.smpte-ra.org/schemas/2067-2/2016/PKL"),
              PklNamespace{PklNamespace::Other{"HTTP://www.smpte-ra.org/schemas/2067-2/2016/PKL"}});
}

}  // namespace
}  // namespace pelvane::assetmap
