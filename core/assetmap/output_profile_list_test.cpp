// The macro scan of output profile lists: where macros are found and what their children give.
#include "core/assetmap/output_profile_list.hpp"

#include <gtest/gtest.h>

namespace pelvane::assetmap {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::vector<OplMacro> macros_of(const std::string& body) {
    auto text = R"(<OutputProfileList xmlns="http://www.smpte-ra.org/schemas/2067-100/2014"
        xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <Id>urn:uuid:8cf83c32-4949-4f00-b081-01e12b18932f</Id>
  <IssueDate>2016-06-14T19:22:37-00:00</IssueDate>
  <CompositionPlaylistId>8cf83c32-4949-4f00-b081-01e12b18932f</CompositionPlaylistId>
)" + body + "</OutputProfileList>";
    auto opl = read_output_profile_list(text);
    if (!opl) ADD_FAILURE() << opl.error().message();
    return opl ? opl->macros : std::vector<OplMacro>{};
}

TEST(OplMacros, TypeNameAndAnnotation) {
    auto macros = macros_of(R"(<MacroList>
      <Macro xsi:type="ism:ImageScaleMacroType" other="x">
        <Name>scale-1</Name>
        <Annotation>Scale &amp; crop</Annotation>
      </Macro>
      <Macro type="a&amp;b"><Name><![CDATA[ raw <name> ]]></Name></Macro>
    </MacroList>)");
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(macros[0], (OplMacro{"ism:ImageScaleMacroType", "scale-1", "Scale & crop", {}}));
    // The type attribute is taken as written; a CDATA name counts as text, verbatim.
    EXPECT_EQ(macros[1], (OplMacro{"a&amp;b", " raw <name> ", std::nullopt, {}}));
}

TEST(OplMacros, OnlyInsideAMacroListAtAnyDepth) {
    EXPECT_TRUE(macros_of("<Macro><Name>outside</Name></Macro>").empty());
    auto nested = macros_of(
        "<Wrapper><p:MacroList xmlns:p=\"urn:p\"><p:Macro><p:Name>deep</p:Name></p:Macro>"
        "</p:MacroList></Wrapper><Macro><Name>after the list</Name></Macro>");
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].name, "deep");
    EXPECT_TRUE(macros_of("<MacroList><Macro/></MacroList>").empty());
    EXPECT_TRUE(macros_of("<MacroList/><Macro><Name>n</Name></Macro>").empty());
}

TEST(OplMacros, ChildrenBecomeFields) {
    auto macros = macros_of(R"(<MacroList><Macro>
        <Preset>a</Preset>
        <Input><Handle>h1</Handle><Sub/></Input>
        <Preset>b</Preset>
        <Empty/>
        <Annotation/>
        <Name/>
        <Open></Open>
      </Macro></MacroList>)");
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].name, "");
    EXPECT_EQ(macros[0].annotation, "");
    // Same-named children join their texts in the first one's place; a self-closing grandchild is
    // a field of its own; a child with neither text nor self-closing tag leaves nothing.
    EXPECT_EQ(macros[0].extra_fields,
              (Fields{{"Preset", "ab"}, {"Input", "h1"}, {"Sub", ""}, {"Empty", ""}}));
}

// The scan sees texts as a trimming pull reader does: each piece between two pieces of markup is
// trimmed on its own, comments included; CDATA adds its text verbatim.
TEST(OplMacros, EachTextPieceIsTrimmed) {
    auto macros = macros_of(
        "<MacroList><Macro><Name> a <!-- c --> b </Name>"
        "<Annotation> x <![CDATA[ y ]]> z&#32;</Annotation></Macro></MacroList>");
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].name, "ab");
    EXPECT_EQ(macros[0].annotation, "x y z ");
}

TEST(OplMacros, EmptyAnnotationElementWithEndTagStaysAbsent) {
    auto macros = macros_of("<MacroList><Macro><Annotation></Annotation></Macro></MacroList>");
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].annotation, std::nullopt);
}

TEST(OplMacros, AMacroInsideAMacroReplacesIt) {
    auto macros = macros_of(
        "<MacroList><Macro><Name>outer</Name><Macro><Name>inner</Name></Macro>"
        "<Name>lost</Name></Macro></MacroList>");
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].name, "inner");
}

TEST(OplMacros, ScanOfAText) {
    auto none = scan_macros("<OutputProfileList><Id>x</Id></OutputProfileList>");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto one = scan_macros("<a><MacroList><Macro><Name>n</Name></Macro></MacroList></a>");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    auto broken = scan_macros("<a><MacroList></a>");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), bind::BindError::Kind::Xml);
}

}  // namespace
}  // namespace pelvane::assetmap
