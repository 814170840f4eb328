// JSON form of hand-built descriptor records: member order, nulls, empty lists, first alias names
// and the enumerations' own forms.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/cpl/essence_descriptor.hpp"

namespace pelvane::cpl {
namespace {

// Builds an entry whose only set member is its Id. value() assumes the text parses, and every test
// here passes a well-formed UUID.
EssenceDescriptor entry_with_id(std::string_view id) {
    EssenceDescriptor entry;
    entry.id = ImfUuid::parse(id).value();
    return entry;
}

// Collects the keys in stored order. ordered_json keeps insertion order, so the result shows the
// member-table order that the writer used, not alphabetical order.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// With one kind set among six, the other five must still appear as null keys. The order is Id
// first, then the descriptors in the member-table order.
TEST(EssenceDescriptorJson, EntryWritesIdThenAllSixKindsWithNullForAbsentOnes) {
    auto entry = entry_with_id("6086c285-d8b2-4c03-ba5b-b31f3b8cf059");
    WAVEPCMDescriptor wave;
    // The value is arbitrary text and comes back unchanged under the InstanceID key.
    wave.instance_id = "from-InstanceUID";
    wave.channel_count = 6;
    entry.wave_pcm_descriptor = wave;

    const auto json = essence_descriptor_to_json(entry);
    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{"Id", "RGBADescriptor", "CDCIDescriptor",
                                        "WAVEPCMDescriptor", "DCTimedTextDescriptor",
                                        "IABEssenceDescriptor", "ISXDDataEssenceDescriptor"}));
    // The Id's JSON form equals the text it was parsed from, here in lowercase and hyphenated.
    EXPECT_EQ(json["Id"], "6086c285-d8b2-4c03-ba5b-b31f3b8cf059");
    EXPECT_TRUE(json["RGBADescriptor"].is_null());
    EXPECT_TRUE(json["ISXDDataEssenceDescriptor"].is_null());
    // The same rule holds inside a present descriptor: unset optionals such as SampleRate are
    // written as null, and the keys keep member order.
    EXPECT_EQ(json["WAVEPCMDescriptor"].dump(),
              R"({"InstanceID":"from-InstanceUID","SampleRate":null,"AudioSampleRate":null,)"
              R"("ChannelCount":6,"QuantizationBits":null,"LinkedTrackID":null,)"
              R"("SubDescriptors":null})");
}

// emplace() on an optional list record gives an empty vector, which must be written as [] and not
// as null. An optional left unset still gives null, as J2KExtendedCapabilities shows.
TEST(EssenceDescriptorJson, EmptyListsAreArraysAndNeverNull) {
    auto entry = entry_with_id("3d3a369d-bce0-4347-8c45-ac527451a0f2");
    // This creates the IAB sub-descriptor record with an empty channel list and no soundfield
    // label, which gives the null/[] pair checked below.
    entry.iab_essence_descriptor.emplace().sub_descriptors.emplace();
    entry.dc_timed_text_descriptor.emplace();
    // Each emplace() creates the enclosing optional and returns a reference to the new value, so
    // one chain builds the RGBA descriptor, its sub-descriptors and a JPEG 2000 sub-descriptor.
    auto& j2k =
        entry.rgba_descriptor.emplace().sub_descriptors.emplace().jpeg2000_sub_descriptor.emplace();
    j2k.j2c_layout.emplace();
    j2k.picture_component_sizing.emplace();

    EssenceDescriptorList list;
    list.essence_descriptor.push_back(entry);
    const auto json = essence_descriptor_list_to_json(list);
    const auto& written = json["EssenceDescriptor"][0];
    EXPECT_EQ(written["IABEssenceDescriptor"]["SubDescriptors"].dump(),
              R"({"IABSoundfieldLabelSubDescriptor":null,"IABChannelSubDescriptor":[]})");
    // The timed-text language tag list is a plain vector, so a default-built descriptor writes [].
    EXPECT_EQ(written["DCTimedTextDescriptor"]["RFC5646LanguageTagList"].dump(), "[]");
    const auto& j2k_json = written["RGBADescriptor"]["SubDescriptors"]["JPEG2000SubDescriptor"];
    EXPECT_EQ(j2k_json["J2CLayout"].dump(), R"({"RGBAComponent":[]})");
    EXPECT_EQ(j2k_json["PictureComponentSizing"].dump(), R"({"J2KComponentSizing":[]})");
    EXPECT_TRUE(j2k_json["J2KExtendedCapabilities"].is_null());
    // A list with no entries still writes its key, with an empty array.
    EXPECT_EQ(essence_descriptor_list_to_json({}).dump(), R"({"EssenceDescriptor":[]})");
}

// Numbers keep their sign and full range, and an unrecognised label is kept instead of dropped.
TEST(EssenceDescriptorJson, ValuesKeepSignsUnknownLabelsAndFullRanges) {
    auto entry = entry_with_id("3d3a369d-bce0-4347-8c45-ac527451a0f2");
    auto& cdci = entry.cdci_descriptor.emplace();
    cdci.instance_uid = "b3fb64fd";
    // Text that matches no known label gives the Unknown form, written as an object that holds the
    // original text.
    cdci.color_primaries = ColorPrimaries::from_ul("urn:smpte:ul:not-a-label");
    // This label maps to Jpeg2000, which the writer emits as a bare string.
    cdci.picture_compression =
        VideoCodec::from_ul("urn:smpte:ul:060e2b34.0401010d.04010202.03010100");
    cdci.display_f2_offset = -1;
    // This is the lowest 32-bit signed value. It is spelled this way because the literal
    // 2147483648 alone does not fit in int.
    cdci.padding_bits = -2147483647 - 1;
    auto& j2k = cdci.sub_descriptors.emplace().jpeg2000_sub_descriptor.emplace();
    // The largest 64-bit unsigned value must come out as an exact unsigned integer, not a rounded
    // double.
    j2k.j2k_extended_capabilities.emplace().pcap = 18446744073709551615ull;
    RGBALayoutComponent luma;
    luma.code = "CompLuma";
    luma.component_size = 10;
    j2k.j2c_layout.emplace().rgba_component.push_back(luma);

    const auto json = essence_descriptor_to_json(entry)["CDCIDescriptor"];
    // The CDCI descriptor's first key is InstanceUID, unlike the WAVE descriptor's InstanceID in
    // the first test.
    EXPECT_EQ(keys_of(json).front(), "InstanceUID");
    EXPECT_EQ(json["ColorPrimaries"].dump(), R"({"Unknown":"urn:smpte:ul:not-a-label"})");
    EXPECT_EQ(json["PictureCompression"], "Jpeg2000");
    EXPECT_EQ(json["DisplayF2Offset"].dump(), "-1");
    EXPECT_EQ(json["PaddingBits"].dump(), "-2147483648");
    const auto& j2k_json = json["SubDescriptors"]["JPEG2000SubDescriptor"];
    EXPECT_EQ(j2k_json["J2KExtendedCapabilities"].dump(), R"({"Pcap":18446744073709551615})");
    EXPECT_EQ(j2k_json["J2CLayout"].dump(),
              R"({"RGBAComponent":[{"Code":"CompLuma","ComponentSize":10}]})");
}

// A recognised symbol is written as a string in its canonical spelling ("sg51" parsed, "Sg51"
// written). A symbol that parse does not recognise is written as {"Other": text}.
TEST(EssenceDescriptorJson, SoundfieldLabelsWriteFirstNamesAndSymbolForms) {
    auto entry = entry_with_id("3d3a369d-bce0-4347-8c45-ac527451a0f2");
    auto& group = entry.wave_pcm_descriptor.emplace()
                      .sub_descriptors.emplace()
                      .soundfield_group_label_sub_descriptor.emplace();
    group.mca_tag_symbol = McaTagSymbol::parse("sg51");
    group.rfc5646_spoken_language = LanguageTag{"en-US"};
    auto& iab = entry.iab_essence_descriptor.emplace().sub_descriptors.emplace();
    iab.iab_soundfield_label_sub_descriptor.emplace().mca_tag_symbol = McaTagSymbol::parse("Lc");
    // emplace_back() adds one channel with only IABChannelID set, so IABBedMetaID comes out null.
    iab.iab_channel_sub_descriptor.emplace_back().iab_channel_id = 3;

    const auto json = essence_descriptor_to_json(entry);
    EXPECT_EQ(json["WAVEPCMDescriptor"]["SubDescriptors"].dump(),
              R"({"SoundfieldGroupLabelSubDescriptor":{"MCATagSymbol":"Sg51","MCATagName":null,)"
              R"("MCAAudioContentKind":null,"RFC5646SpokenLanguage":"en-US"}})");
    EXPECT_EQ(json["IABEssenceDescriptor"]["SubDescriptors"].dump(),
              R"({"IABSoundfieldLabelSubDescriptor":{"InstanceID":null,)"
              R"("MCATagSymbol":{"Other":"Lc"},"MCATagName":null,"MCALabelDictionaryID":null,)"
              R"("RFC5646SpokenLanguage":null},"IABChannelSubDescriptor":)"
              R"([{"IABBedMetaID":null,"IABChannelID":3}]})");
}

}  // namespace
}  // namespace pelvane::cpl
