// Reading EssenceDescriptorList elements: second names, empty elements, integer limits, list runs
// and duplicate members, with the exact error texts.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include <string>
#include <string_view>

#include "core/bind/record.hpp"
#include "core/cpl/essence_descriptor.hpp"
#include "core/cpl/essence_descriptor_bind.hpp"

namespace pelvane::cpl {
namespace {

// A record holding the list as the CPL root does, to read it through the member tables.
struct ListHolder {
    // Bound with bind::optional below, so the holder can also describe a root that has no
    // EssenceDescriptorList.
    std::optional<EssenceDescriptorList> list;
};

// The Tag parameter selects this overload for ListHolder; the record binds the one child element
// named EssenceDescriptorList to the list member.
constexpr auto bind_record(bind::Tag<ListHolder>) {
    return bind::record(bind::optional<&ListHolder::list>("EssenceDescriptorList"));
}

// A well-formed urn:uuid Id placed in every built entry; reusing it in two entries shows that
// repeated Ids are accepted.
constexpr std::string_view kId = "urn:uuid:3d3a369d-bce0-4347-8c45-ac527451a0f2";

// Reads the list from the document element itself, so `text` must have EssenceDescriptorList as
// its root. Parse failures get a "parse: " prefix, while read failures return the bare message,
// which the failure cases compare exactly.
std::expected<EssenceDescriptorList, std::string> read_list(std::string_view text) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected("parse: " + document.error().message());
    auto list = read_essence_descriptor_list(*document, *document->document_element());
    if (!list) return std::unexpected(list.error().message());
    return std::move(*list);
}

// One EssenceDescriptor holding `body` after its Id.
std::string entry(std::string_view body) {
    // The Id always comes first, then `body`, which may hold any number of descriptor elements,
    // including none or several kinds.
    return "<EssenceDescriptorList><EssenceDescriptor><Id>" + std::string(kId) + "</Id>" +
           std::string(body) + "</EssenceDescriptor></EssenceDescriptorList>";
}

// A read failure is reported through EXPECT_TRUE, yet a default-constructed entry is still
// returned; the same entry comes back when the list does not hold exactly one entry.
EssenceDescriptor read_entry(std::string_view body) {
    auto list = read_list(entry(body));
    EXPECT_TRUE(list.has_value()) << list.error();
    if (!list || list->essence_descriptor.size() != 1) return {};
    return list->essence_descriptor.front();
}

// `name` labels the case, `text` is the whole document handed to read_list, and `message` is the
// error text expected character for character.
struct FailureCase {
    std::string_view name;
    std::string text;
    std::string_view message;
};

// gtest prints parameters through PrintTo; printing only the name keeps failure output to the case
// label.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DescriptorReadFailure : public ::testing::TestWithParam<FailureCase> {};

// Each case must fail to read, and the error must match exactly, so any change to an error wording
// shows up here.
TEST_P(DescriptorReadFailure, FailsWithExactText) {
    const auto& c = GetParam();
    auto list = read_list(c.text);
    ASSERT_FALSE(list.has_value()) << c.name;
    EXPECT_EQ(list.error(), c.message) << c.name;
}

// Each wrapper places `body` inside one descriptor kind within a single entry, so a case lists
// only the elements under test.
std::string cdci(std::string_view body) {
    return entry("<CDCIDescriptor>" + std::string(body) + "</CDCIDescriptor>");
}
std::string rgba(std::string_view body) {
    return entry("<RGBADescriptor>" + std::string(body) + "</RGBADescriptor>");
}
std::string wave(std::string_view body) {
    return entry("<WAVEPCMDescriptor>" + std::string(body) + "</WAVEPCMDescriptor>");
}
std::string iab(std::string_view body) {
    return entry("<IABEssenceDescriptor>" + std::string(body) + "</IABEssenceDescriptor>");
}
// Nests `body` in a JPEG2000SubDescriptor under an RGBA descriptor's SubDescriptors, where
// J2CLayout, PictureComponentSizing and the extended capabilities are read.
std::string j2k(std::string_view body) {
    return rgba("<SubDescriptors><JPEG2000SubDescriptor>" + std::string(body) +
                "</JPEG2000SubDescriptor></SubDescriptors>");
}

// Items of a list must be contiguous: any other element between two items makes the later item a
// duplicate, while text after an item is its own error. A duplicate under two names reports the
// member's first name, so CDCI reports InstanceUID and WAVE and ISXD report InstanceID. Integers
// accept no minus sign when unsigned, no bare sign, no inner space and no value outside their
// width. A SampleRate needs two numbers and a nonzero denominator; its message shows the value
// with the slash turned into a space.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorReadFailure,
    ::testing::Values(
        FailureCase{"empty list", "<EssenceDescriptorList/>", "missing field `EssenceDescriptor`"},
        FailureCase{"list of blanks", "<EssenceDescriptorList> </EssenceDescriptorList>",
                    "missing field `EssenceDescriptor`"},
        FailureCase{"entry without Id",
                    "<EssenceDescriptorList><EssenceDescriptor><CDCIDescriptor/>"
                    "</EssenceDescriptor></EssenceDescriptorList>",
                    "missing field `Id`"},
        FailureCase{"Id not a UUID",
                    "<EssenceDescriptorList><EssenceDescriptor><Id>urn:uuid:nope</Id>"
                    "</EssenceDescriptor></EssenceDescriptorList>",
                    "Invalid UUID 'urn:uuid:nope': expected urn:uuid:<uuid> or bare UUID"},
        FailureCase{"list run interrupted",
                    "<EssenceDescriptorList><EssenceDescriptor><Id>" + std::string(kId) +
                        "</Id></EssenceDescriptor><Other/><EssenceDescriptor><Id>" +
                        std::string(kId) + "</Id></EssenceDescriptor></EssenceDescriptorList>",
                    "duplicate field `EssenceDescriptor`"},
        FailureCase{"text after the last entry",
                    "<EssenceDescriptorList><EssenceDescriptor><Id>" + std::string(kId) +
                        "</Id></EssenceDescriptor> trailing </EssenceDescriptorList>",
                    "unexpected text after an item of list `EssenceDescriptor`"},
        FailureCase{"text inside an RGBAComponent run",
                    j2k("<J2CLayout><RGBAComponent/>x<RGBAComponent/></J2CLayout>"),
                    "unexpected text after an item of list `RGBAComponent`"},
        FailureCase{"two WAVE descriptors", entry("<WAVEPCMDescriptor/><WAVEPCMDescriptor/>"),
                    "duplicate field `WAVEPCMDescriptor`"},
        FailureCase{"CDCI InstanceID then InstanceUID",
                    cdci("<InstanceID>a</InstanceID><InstanceUID>b</InstanceUID>"),
                    "duplicate field `InstanceUID`"},
        FailureCase{"WAVE InstanceID then InstanceUID",
                    wave("<InstanceID>a</InstanceID><InstanceUID>b</InstanceUID>"),
                    "duplicate field `InstanceID`"},
        FailureCase{"ISXD InstanceUID twice",
                    entry("<ISXDDataEssenceDescriptor><InstanceUID>a</InstanceUID>"
                          "<InstanceUID>b</InstanceUID></ISXDDataEssenceDescriptor>"),
                    "duplicate field `InstanceID`"},
        FailureCase{"spoken language under both names",
                    wave("<SubDescriptors><SoundfieldGroupLabelSubDescriptor>"
                         "<RFC5646AudioLanguageCode>en</RFC5646AudioLanguageCode>"
                         "<RFC5646SpokenLanguage>fr</RFC5646SpokenLanguage>"
                         "</SoundfieldGroupLabelSubDescriptor></SubDescriptors>"),
                    "duplicate field `RFC5646SpokenLanguage`"},
        FailureCase{"two soundfield group labels",
                    wave("<SubDescriptors><SoundfieldGroupLabelSubDescriptor/>"
                         "<AudioChannelLabelSubDescriptor/>"
                         "<SoundfieldGroupLabelSubDescriptor/></SubDescriptors>"),
                    "duplicate field `SoundfieldGroupLabelSubDescriptor`"},
        FailureCase{"two language tag lists",
                    entry("<DCTimedTextDescriptor><RFC5646LanguageTagList>en"
                          "</RFC5646LanguageTagList><RFC5646LanguageTagList>fr"
                          "</RFC5646LanguageTagList></DCTimedTextDescriptor>"),
                    "duplicate field `RFC5646LanguageTagList`"},
        FailureCase{"two JPEG 2000 sub-descriptors",
                    rgba("<SubDescriptors><JPEG2000SubDescriptor/><JPEG2000SubDescriptor/>"
                         "</SubDescriptors>"),
                    "duplicate field `JPEG2000SubDescriptor`"},
        FailureCase{"RGBAComponent run interrupted",
                    j2k("<J2CLayout><RGBAComponent/><RGBAComponent/><Other/><RGBAComponent/>"
                        "</J2CLayout>"),
                    "duplicate field `RGBAComponent`"},
        FailureCase{"J2KComponentSizing run interrupted",
                    j2k("<PictureComponentSizing><J2KComponentSizing/><Ssiz>1</Ssiz>"
                        "<J2KComponentSizing/></PictureComponentSizing>"),
                    "duplicate field `J2KComponentSizing`"},
        FailureCase{"IAB channel run interrupted",
                    iab("<SubDescriptors><IABChannelSubDescriptor/>"
                        "<IABSoundfieldLabelSubDescriptor/><IABChannelSubDescriptor/>"
                        "</SubDescriptors>"),
                    "duplicate field `IABChannelSubDescriptor`"},
        FailureCase{"StoredWidth -1", cdci("<StoredWidth>-1</StoredWidth>"),
                    "invalid digit found in string"},
        FailureCase{"StoredWidth 2^32", cdci("<StoredWidth>4294967296</StoredWidth>"),
                    "number too large to fit in target type"},
        FailureCase{"StoredWidth empty", cdci("<StoredWidth/>"),
                    "cannot parse integer from empty string"},
        FailureCase{"StoredWidth sign alone", cdci("<StoredWidth>+</StoredWidth>"),
                    "invalid digit found in string"},
        FailureCase{"StoredWidth with space inside", cdci("<StoredWidth>19 20</StoredWidth>"),
                    "invalid digit found in string"},
        FailureCase{"DisplayF2Offset below i32",
                    rgba("<DisplayF2Offset>-2147483649</DisplayF2Offset>"),
                    "number too small to fit in target type"},
        FailureCase{"PaddingBits above i32", cdci("<PaddingBits>2147483648</PaddingBits>"),
                    "number too large to fit in target type"},
        FailureCase{"ChannelCount empty", wave("<ChannelCount></ChannelCount>"),
                    "cannot parse integer from empty string"},
        FailureCase{"ChannelCount negative", wave("<ChannelCount>-2</ChannelCount>"),
                    "invalid digit found in string"},
        FailureCase{"Rsiz above u32", j2k("<Rsiz>4294967296</Rsiz>"),
                    "number too large to fit in target type"},
        FailureCase{"Pcap above u64",
                    j2k("<J2KExtendedCapabilities><Pcap>18446744073709551616"
                        "</Pcap></J2KExtendedCapabilities>"),
                    "number too large to fit in target type"},
        FailureCase{"ComponentSize empty",
                    j2k("<J2CLayout><RGBAComponent><ComponentSize/></RGBAComponent></J2CLayout>"),
                    "cannot parse integer from empty string"},
        FailureCase{"ElectrospatialFormulation not a symbol",
                    iab("<ElectrospatialFormulation>MultiChannelMode</ElectrospatialFormulation>"),
                    "invalid digit found in string"},
        FailureCase{"IABChannelID letters",
                    iab("<SubDescriptors><IABChannelSubDescriptor><IABChannelID>x</IABChannelID>"
                        "</IABChannelSubDescriptor></SubDescriptors>"),
                    "invalid digit found in string"},
        FailureCase{"SampleRate with zero denominator", cdci("<SampleRate>24/0</SampleRate>"),
                    "Invalid edit rate '24 0': expected 'numerator denominator'"},
        FailureCase{"SampleRate with one number", wave("<SampleRate> 48000 </SampleRate>"),
                    "Invalid edit rate '48000': expected 'numerator denominator'"}),
    [](const auto& info) {
        // Test names must be identifiers, so each character that is not an ASCII letter or digit
        // becomes an underscore, as in "StoredWidth 2^32" giving "StoredWidth_2_32"; the cast to
        // unsigned char keeps isalnum defined for bytes above 127.
        std::string name;
        for (char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Second names land in the same member as the first: CDCI InstanceID fills instance_uid and WAVE
// InstanceUID fills instance_id, and neither value is checked as a UUID.
TEST(DescriptorRead, SecondNamesFillTheFirstMember) {
    EXPECT_EQ(read_entry("<CDCIDescriptor><InstanceID>b3fb</InstanceID></CDCIDescriptor>")
                  .cdci_descriptor->instance_uid,
              "b3fb");
    EXPECT_EQ(read_entry("<WAVEPCMDescriptor><InstanceUID>not-a-uuid</InstanceUID>"
                         "</WAVEPCMDescriptor>")
                  .wave_pcm_descriptor->instance_id,
              "not-a-uuid");
    // An RGBA descriptor has no second name for its instance identifier.
    EXPECT_EQ(read_entry("<RGBADescriptor><InstanceUID>b3fb</InstanceUID></RGBADescriptor>")
                  .rgba_descriptor,
              RGBADescriptor{});
    // RFC5646AudioLanguageCode is a second name for the spoken language; the value loses its outer
    // spaces but keeps the inner ones, so " en_US x " becomes "en_US x".
    auto label = read_entry(
                     "<WAVEPCMDescriptor><SubDescriptors><SoundfieldGroupLabelSubDescriptor>"
                     "<RFC5646AudioLanguageCode> en_US x </RFC5646AudioLanguageCode>"
                     "</SoundfieldGroupLabelSubDescriptor></SubDescriptors>"
                     "</WAVEPCMDescriptor>")
                     .wave_pcm_descriptor->sub_descriptors->soundfield_group_label_sub_descriptor;
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->rfc5646_spoken_language, LanguageTag{"en_US x"});
}

// An empty or blank element leaves a typed optional member disengaged, sets a plain text member to
// "" and gives a record member its default value, unlike an empty integer member, which fails to
// read.
TEST(DescriptorRead, EmptyElementsFollowTheMemberType) {
    auto d = read_entry(
                 "<CDCIDescriptor><ColorPrimaries/><SampleRate> </SampleRate><ColorSiting/>"
                 "<FrameLayout/><PictureCompression></PictureCompression>"
                 "<SubDescriptors/></CDCIDescriptor>")
                 .cdci_descriptor.value();
    EXPECT_FALSE(d.color_primaries.has_value());
    EXPECT_FALSE(d.sample_rate.has_value());
    EXPECT_FALSE(d.color_siting.has_value());
    EXPECT_FALSE(d.picture_compression.has_value());
    EXPECT_EQ(d.frame_layout, "");
    EXPECT_EQ(d.sub_descriptors, VideoSubDescriptors{});

    // A descriptor element with no children reads as a present descriptor equal to a
    // default-constructed one.
    EXPECT_EQ(read_entry("<CDCIDescriptor/>").cdci_descriptor, CDCIDescriptor{});
    auto timed = read_entry(
                     "<DCTimedTextDescriptor><RFC5646LanguageTagList/>"
                     "<NamespaceURI/></DCTimedTextDescriptor>")
                     .dc_timed_text_descriptor.value();
    // An empty tag list gives no tags at all rather than one empty tag.
    EXPECT_TRUE(timed.rfc5646_language_tag_list.empty());
    EXPECT_EQ(timed.namespace_uri, "");

    auto group =
        read_entry(
            "<WAVEPCMDescriptor><SubDescriptors><SoundfieldGroupLabelSubDescriptor>"
            "<MCATagSymbol/><RFC5646SpokenLanguage/><MCATagName/>"
            "</SoundfieldGroupLabelSubDescriptor></SubDescriptors>"
            "</WAVEPCMDescriptor>")
            .wave_pcm_descriptor->sub_descriptors->soundfield_group_label_sub_descriptor.value();
    EXPECT_FALSE(group.mca_tag_symbol.has_value());
    EXPECT_FALSE(group.rfc5646_spoken_language.has_value());
    EXPECT_EQ(group.mca_tag_name, "");

    auto layout = read_entry(
                      "<RGBADescriptor><SubDescriptors><JPEG2000SubDescriptor><J2CLayout/>"
                      "</JPEG2000SubDescriptor></SubDescriptors></RGBADescriptor>")
                      .rgba_descriptor->sub_descriptors->jpeg2000_sub_descriptor.value();
    // Comparing the optional with J2CLayout{} passes only when it is engaged, so an empty
    // J2CLayout is present with default contents, while the absent PictureComponentSizing stays
    // disengaged.
    EXPECT_EQ(layout.j2c_layout, J2CLayout{});
    EXPECT_FALSE(layout.picture_component_sizing.has_value());
}

// Integers take a leading plus and reach the exact ends of their widths: 4294967295 for u32 and
// -2147483648 to 2147483647 for i32. ColorSiting takes the symbol Rec601 and stores code 4.
TEST(DescriptorRead, NumbersAtTheirLimits) {
    auto cdci_descriptor = read_entry(
                               "<CDCIDescriptor><StoredWidth>+1920</StoredWidth>"
                               "<StoredHeight>4294967295</StoredHeight>"
                               "<DisplayF2Offset>-1</DisplayF2Offset>"
                               "<PaddingBits>-2147483648</PaddingBits>"
                               "<StoredF2Offset>+2147483647</StoredF2Offset>"
                               "<ColorSiting>Rec601</ColorSiting></CDCIDescriptor>")
                               .cdci_descriptor.value();
    EXPECT_EQ(cdci_descriptor.stored_width, 1920u);
    EXPECT_EQ(cdci_descriptor.stored_height, 4294967295u);
    EXPECT_EQ(cdci_descriptor.display_f2_offset, -1);
    // The literal 2147483648 does not fit in int, so the i32 minimum is spelled as a subtraction
    // to keep the comparison in int.
    EXPECT_EQ(cdci_descriptor.padding_bits, -2147483647 - 1);
    EXPECT_EQ(cdci_descriptor.stored_f2_offset, 2147483647);
    EXPECT_EQ(cdci_descriptor.color_siting, 4u);

    // Pcap is 64 bits wide, so 4294967296, one past the u32 maximum that fails for Rsiz, reads
    // here without error.
    auto j2k_descriptor =
        read_entry(
            "<RGBADescriptor><SubDescriptors><JPEG2000SubDescriptor>"
            "<J2KExtendedCapabilities><Pcap>4294967296</Pcap><Ccap><Value>1</Value></Ccap>"
            "</J2KExtendedCapabilities></JPEG2000SubDescriptor></SubDescriptors>"
            "</RGBADescriptor>")
            .rgba_descriptor->sub_descriptors->jpeg2000_sub_descriptor.value();
    EXPECT_EQ(j2k_descriptor.j2k_extended_capabilities->pcap, 4294967296ull);
}

// The StoredWidth attribute is ignored in favour of the element, and elements that are not RGBA
// members here, such as ComponentDepth, ColorSiting and ActiveWidth, are skipped along with the
// stray text, leaving stored_width as the only set member.
TEST(DescriptorRead, ValuesOfOtherRecordsAndAttributesAreSkipped) {
    auto d = read_entry(
                 "<RGBADescriptor StoredWidth=\"5\"><ComponentDepth>10</ComponentDepth>"
                 "<ColorSiting>0</ColorSiting><StoredWidth>7</StoredWidth>"
                 "stray text<ActiveWidth>1</ActiveWidth></RGBADescriptor>")
                 .rgba_descriptor.value();
    RGBADescriptor expected;
    expected.stored_width = 7;
    EXPECT_EQ(d, expected);

    auto sizing = read_entry(
                      "<RGBADescriptor><SubDescriptors><JPEG2000SubDescriptor>"
                      "<PictureComponentSizing><J2KComponentSizing><Ssiz>9</Ssiz>"
                      "<XRsiz>1</XRsiz><YRSiz>2</YRSiz></J2KComponentSizing>"
                      "</PictureComponentSizing></JPEG2000SubDescriptor></SubDescriptors>"
                      "</RGBADescriptor>")
                      .rgba_descriptor->sub_descriptors->jpeg2000_sub_descriptor
                      ->picture_component_sizing->j2k_component_sizing;
    // Element names are matched case-sensitively, so YRSiz fills yrsiz while a differently cased
    // XRsiz is skipped.
    ASSERT_EQ(sizing.size(), 1u);
    EXPECT_EQ(sizing[0].ssiz, 9u);
    EXPECT_FALSE(sizing[0].xrsiz.has_value());  // XRsiz is not XRSiz
    EXPECT_EQ(sizing[0].yrsiz, 2u);
}

// PaletteLayout alone accepts child elements, dropping them and keeping only its text; here the
// text between them is only whitespace, so the member is "" and the following StoredWidth still
// reads.
TEST(DescriptorRead, PaletteLayoutWrittenAsComponentsIsPresentAndSkipsThem) {
    // The RegXML form of an RGBA layout; the validators need to see that a palette layout is
    // there, and the rest of the descriptor must still read.
    auto d = read_entry(
                 "<RGBADescriptor><PaletteLayout>\n  <RGBAComponent><Code>CompRed</Code>"
                 "<ComponentSize>8</ComponentSize></RGBAComponent>\n  <RGBAComponent/>\n"
                 "</PaletteLayout><StoredWidth>7</StoredWidth></RGBADescriptor>")
                 .rgba_descriptor.value();
    EXPECT_EQ(d.palette_layout, "");
    EXPECT_EQ(d.stored_width, 7u);
    // Text pieces around dropped children lose their outer spaces and are joined with nothing
    // between them: " a " and " b " give "ab".
    EXPECT_EQ(read_entry("<RGBADescriptor><PaletteLayout> a <RGBAComponent/> b </PaletteLayout>"
                         "</RGBADescriptor>")
                  .rgba_descriptor->palette_layout,
              "ab");
    EXPECT_EQ(read_entry("<RGBADescriptor><PaletteLayout> R8G8 </PaletteLayout></RGBADescriptor>")
                  .rgba_descriptor->palette_layout,
              "R8G8");
    // Other text members keep refusing markup inside them.
    EXPECT_EQ(read_list(rgba("<Palette><RGBAComponent/></Palette>")).error(),
              "unexpected element `RGBAComponent` inside field `Palette`");
}

// Each register symbol reads as its numeric code after outer spaces are trimmed, and a plain
// number, even with a plus sign, is taken as the code itself; a symbol without its prefix fails as
// an integer.
TEST(DescriptorRead, ElectrospatialFormulationReadsRegisterSymbolsAsCodes) {
    // RegXML writes this enumeration by symbol; a CPL carrying it must still read.
    auto formulation = [](std::string_view text) {
        return read_entry("<IABEssenceDescriptor><ElectrospatialFormulation>" + std::string(text) +
                          "</ElectrospatialFormulation></IABEssenceDescriptor>")
            .iab_essence_descriptor->electrospatial_formulation;
    };
    EXPECT_EQ(formulation("ElectroSpatialFormulation_Default"), 0u);
    EXPECT_EQ(formulation(" ElectroSpatialFormulation_MultiChannelMode "), 15u);
    EXPECT_EQ(
        formulation("ElectroSpatialFormulation_StereoRightChannelDoubleSamplingFrequencyMode"), 9u);
    EXPECT_EQ(formulation("+7"), 7u);
}

// List items keep document order, and a missing ComponentSize reads as 0 while a missing Code
// reads as "". An empty PHDR sub-descriptor is present with default contents.
TEST(DescriptorRead, ListsKeepDocumentOrderAndDefaults) {
    auto layout = read_entry(
                      "<RGBADescriptor><SubDescriptors>"
                      "<PHDRMetadataTrackSubDescriptor/>"
                      "<JPEG2000SubDescriptor><J2CLayout>"
                      "<RGBAComponent><Code>CompRed</Code><ComponentSize>12</ComponentSize>"
                      "</RGBAComponent><RGBAComponent><Code>CompGreen</Code></RGBAComponent>"
                      "<RGBAComponent><ComponentSize>12</ComponentSize></RGBAComponent>"
                      "<RGBAComponent/></J2CLayout></JPEG2000SubDescriptor>"
                      "</SubDescriptors></RGBADescriptor>")
                      .rgba_descriptor->sub_descriptors.value();
    EXPECT_EQ(layout.phdr_metadata_track_sub_descriptor, PHDRMetadataTrackSubDescriptor{});
    const auto& components = layout.jpeg2000_sub_descriptor->j2c_layout->rgba_component;
    ASSERT_EQ(components.size(), 4u);
    EXPECT_EQ(components[0].code, "CompRed");
    EXPECT_EQ(components[0].component_size, 12u);
    EXPECT_EQ(components[1].code, "CompGreen");
    EXPECT_EQ(components[1].component_size, 0u);
    EXPECT_EQ(components[2].code, "");
    EXPECT_EQ(components[3], RGBALayoutComponent{});

    // A SubDescriptors holding only kinds the video record has no member for still reads as
    // present, equal to a default VideoSubDescriptors.
    auto only_other_kinds = read_entry(
                                "<CDCIDescriptor><SubDescriptors><ACESPictureSubDescriptor/>"
                                "</SubDescriptors></CDCIDescriptor>")
                                .cdci_descriptor->sub_descriptors;
    EXPECT_EQ(only_other_kinds, VideoSubDescriptors{});

    // With no IABChannelSubDescriptor the channel list is empty; the symbol IAB reads as Kind::Iab
    // with no leftover text.
    auto iab_subs = read_entry(
                        "<IABEssenceDescriptor><SubDescriptors>"
                        "<IABSoundfieldLabelSubDescriptor><MCATagSymbol>IAB</MCATagSymbol>"
                        "</IABSoundfieldLabelSubDescriptor></SubDescriptors>"
                        "</IABEssenceDescriptor>")
                        .iab_essence_descriptor->sub_descriptors.value();
    EXPECT_TRUE(iab_subs.iab_channel_sub_descriptor.empty());
    EXPECT_EQ(iab_subs.iab_soundfield_label_sub_descriptor->mca_tag_symbol,
              (McaTagSymbol{McaTagSymbol::Kind::Iab, ""}));

    // Tags are split on commas and trimmed, empty items between commas are dropped, and spaces do
    // not split, so "en fr" stays one tag.
    auto tags = read_entry(
                    "<DCTimedTextDescriptor><RFC5646LanguageTagList>en, fr-CA,,de"
                    "</RFC5646LanguageTagList></DCTimedTextDescriptor>")
                    .dc_timed_text_descriptor->rfc5646_language_tag_list;
    EXPECT_EQ(tags, (std::vector<LanguageTag>{{"en"}, {"fr-CA"}, {"de"}}));
    auto one_tag = read_entry(
                       "<DCTimedTextDescriptor><RFC5646LanguageTagList>en fr"
                       "</RFC5646LanguageTagList></DCTimedTextDescriptor>")
                       .dc_timed_text_descriptor->rfc5646_language_tag_list;
    EXPECT_EQ(one_tag, (std::vector<LanguageTag>{{"en fr"}}));
}

// Elements match by local name, so prefixed and unprefixed entries join one list, and text before
// the first entry is accepted. An entry may carry several descriptor kinds at once, while an entry
// holding only an unlisted kind equals a bare entry with just its Id.
TEST(DescriptorRead, EntriesKeepEveryKindAndRepeatedIds) {
    const std::string id = "<Id>" + std::string(kId) + "</Id>";
    auto list = read_list(
        "<m:EssenceDescriptorList xmlns:m=\"urn:x\"> leading text "
        "<m:EssenceDescriptor>" +
        id +
        "<m:CDCIDescriptor/><m:WAVEPCMDescriptor/>"
        "</m:EssenceDescriptor><EssenceDescriptor>" +
        id +
        "<ACESPictureDescriptor/></EssenceDescriptor>"
        "</m:EssenceDescriptorList>");
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->essence_descriptor.size(), 2u);
    const auto& both = list->essence_descriptor[0];
    EXPECT_TRUE(both.cdci_descriptor.has_value());
    EXPECT_TRUE(both.wave_pcm_descriptor.has_value());
    EXPECT_FALSE(both.rgba_descriptor.has_value());
    EssenceDescriptor bare;
    bare.id = both.id;
    EXPECT_EQ(list->essence_descriptor[1], bare);
}

// A label the reader does not know keeps its text under Kind::Unknown; a known one maps to its
// kind with empty text after trimming. SampleRate here uses a slash between numerator and
// denominator.
TEST(DescriptorRead, UnfamiliarLabelsAreKeptAsText) {
    auto d =
        read_entry(
            "<RGBADescriptor>"
            "<PictureCompression>urn:smpte:ul:060e2b34.0401010d.04010202.7f7f7f7f"
            "</PictureCompression>"
            "<ColorPrimaries> urn:smpte:ul:060e2b34.04010106.04010101.03040000 </ColorPrimaries>"
            "<TransferCharacteristic>linear</TransferCharacteristic>"
            "<SampleRate>24000/1001</SampleRate></RGBADescriptor>")
            .rgba_descriptor.value();
    EXPECT_EQ(d.picture_compression,
              (VideoCodec{VideoCodec::Kind::Unknown,
                          "urn:smpte:ul:060e2b34.0401010d.04010202.7f7f7f7f"}));
    EXPECT_EQ(d.color_primaries, (ColorPrimaries{ColorPrimaries::Kind::Bt2020, ""}));
    EXPECT_EQ(d.transfer_characteristic,
              (TransferCharacteristic{TransferCharacteristic::Kind::Unknown, "linear"}));
    EXPECT_EQ(d.sample_rate, (EditRate{24000, 1001}));

    // AudioChannelLabelSubDescriptor has no member in the audio record, so it is skipped.
    auto subs = read_entry(
                    "<WAVEPCMDescriptor><SubDescriptors><AudioChannelLabelSubDescriptor>"
                    "<MCATagSymbol>chL</MCATagSymbol></AudioChannelLabelSubDescriptor>"
                    "</SubDescriptors></WAVEPCMDescriptor>")
                    .wave_pcm_descriptor->sub_descriptors;
    EXPECT_EQ(subs, AudioSubDescriptors{});  // present, without a soundfield group label
    auto group = read_entry(
                     "<WAVEPCMDescriptor><SubDescriptors><SoundfieldGroupLabelSubDescriptor>"
                     "<MCATagSymbol> Lc </MCATagSymbol></SoundfieldGroupLabelSubDescriptor>"
                     "</SubDescriptors></WAVEPCMDescriptor>")
                     .wave_pcm_descriptor->sub_descriptors->soundfield_group_label_sub_descriptor;
    // An unrecognised MCA tag symbol is trimmed and kept as text under Kind::Other.
    EXPECT_EQ(group->mca_tag_symbol, (McaTagSymbol{McaTagSymbol::Kind::Other, "Lc"}));
}

// CDATA content is taken as written, while entity and character references are decoded, so
// "a&amp;b&#x41;" becomes "a&bA".
TEST(DescriptorRead, ReferencesAndCdataReachTextMembers) {
    auto d = read_entry(
                 "<ISXDDataEssenceDescriptor><NamespaceURI><![CDATA[http://x/?a=1&b=<2>]]>"
                 "</NamespaceURI><DataEssenceCoding>a&amp;b&#x41;</DataEssenceCoding>"
                 "</ISXDDataEssenceDescriptor>")
                 .isxd_data_essence_descriptor.value();
    EXPECT_EQ(d.namespace_uri, "http://x/?a=1&b=<2>");
    EXPECT_EQ(d.data_essence_coding, "a&bA");
}

// Through the member tables the list reads the same way as when read directly, and its error
// reaches the enclosing record's result with the message unchanged.
TEST(DescriptorRead, EnclosingRecordsReadTheListThroughItsMemberTables) {
    auto holder =
        bind::read_document<ListHolder>("<CompositionPlaylist>" +
                                        entry("<WAVEPCMDescriptor><ChannelCount>2</ChannelCount>"
                                              "</WAVEPCMDescriptor>") +
                                        "</CompositionPlaylist>");
    ASSERT_TRUE(holder.has_value()) << holder.error().message();
    EXPECT_EQ(holder->list->essence_descriptor.at(0).wave_pcm_descriptor->channel_count, 2u);

    auto failed = bind::read_document<ListHolder>(
        "<CompositionPlaylist><EssenceDescriptorList/></CompositionPlaylist>");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "missing field `EssenceDescriptor`");
}

}  // namespace
}  // namespace pelvane::cpl
