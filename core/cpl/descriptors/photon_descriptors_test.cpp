// The essence descriptor lists of the photon CPLs (App #2 and #2E 2014 to 2023, PHDR, HTJ2K, IAB,
// ISXD, timed text): every list reads, and values taken from the files come out as written.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bind/record.hpp"
#include "core/cpl/essence_descriptor.hpp"

namespace pelvane::cpl {
namespace {

// Every case path and the directory walk below resolve against this root, so PELVANE_SOURCE_DIR
// must be defined as a path literal when the test is built.
const std::filesystem::path kPhotonRoot =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon";

// Reads the whole file in binary mode so the parser sees the bytes unchanged. A file that cannot
// be opened leaves the text empty, and the failure appears only when that empty text is parsed.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The EssenceDescriptorList child of the root, read; absent when the CPL has none.
std::expected<std::optional<EssenceDescriptorList>, std::string> read_cpl_list(
    const std::filesystem::path& path) {
    // A parse failure becomes the string error of the result. Callers then cannot tell a parse
    // failure apart from a failure to read the list.
    auto document = bind::parse_document(read_text(path));
    if (!document) return std::unexpected(document.error().message());
    // Only direct children of the root element are searched, so an EssenceDescriptorList nested
    // any deeper is not found.
    for (auto child : document->children(*document->document_element())) {
        const auto* element = document->element(child);
        // Children that are not elements give a null element and are skipped. Names are matched on
        // the local part only, so the namespace prefix does not affect the match.
        if (element == nullptr ||
            bind::local_name(element->name.local_name) != "EssenceDescriptorList") {
            continue;
        }
        // The first matching child is read and returned at once. Any later EssenceDescriptorList
        // sibling is never looked at.
        auto list = read_essence_descriptor_list(*document, child);
        if (!list) return std::unexpected(list.error().message());
        return std::move(*list);
    }
    // A CPL with no list is a success holding nullopt. This keeps it apart from a list that fails
    // to read, which is an error.
    return std::nullopt;
}

// Records a non-fatal failure when the file does not read. It returns an empty list both for that
// case and for a CPL with no list, so the caller's size check reports the mismatch instead of
// crashing.
EssenceDescriptorList read_photon(const std::string& relative) {
    auto list = read_cpl_list(kPhotonRoot / relative);
    EXPECT_TRUE(list.has_value()) << relative << ": " << list.error();
    // !list is a read error; !*list is a CPL without a list.
    if (!list || !*list) return {};
    return std::move(**list);
}

// Joins the names of the alternatives present in a descriptor with "+". For example, an entry
// holding only a CDCI gives "CDCI", one holding RGBA and WAVE would give "RGBA+WAVE", and one
// holding none gives "". No expected string contains "+", so each case also checks that no entry
// fills two kinds.
std::string kinds(const EssenceDescriptor& d) {
    std::string out;
    auto add = [&](bool present, std::string_view name) {
        if (!present) return;
        // The separator goes only between names, never before the first.
        if (!out.empty()) out += "+";
        out += name;
    };
    add(d.rgba_descriptor.has_value(), "RGBA");
    add(d.cdci_descriptor.has_value(), "CDCI");
    add(d.wave_pcm_descriptor.has_value(), "WAVE");
    add(d.dc_timed_text_descriptor.has_value(), "TimedText");
    add(d.iab_essence_descriptor.has_value(), "IAB");
    add(d.isxd_data_essence_descriptor.has_value(), "ISXD");
    return out;
}

// Walks every file under the photon root, at any depth, and reads the list from each one.
TEST(PhotonDescriptors, EveryListReadsExceptOneWithARepeatedProperty) {
    int lists = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(kPhotonRoot)) {
        // Non-XML files are skipped. The extension check is case-sensitive, so ".XML" files are
        // skipped too.
        if (file.path().extension() != ".xml") continue;
        auto list = read_cpl_list(file.path());
        const auto name = file.path().filename().string();
        // This is a substring match, so every file whose name contains this marker is expected to
        // fail in the same way.
        if (name.find("_InconsistentNamespaceURI") != std::string::npos) {
            // Its first CDCI descriptor carries two SampleRate elements.
            ASSERT_FALSE(list.has_value());
            EXPECT_EQ(list.error(), "duplicate field `SampleRate`");
            continue;
        }
        // ASSERT stops the whole test at the first file that does not read, so later files are not
        // checked in that run.
        ASSERT_TRUE(list.has_value()) << file.path() << ": " << list.error();
        // Files that read but carry no list pass without being counted.
        if (*list) ++lists;
    }
    // Of the 156 CPLs walked, one fails on the duplicate field and four have no list, leaving 156
    // − 1 − 4 = 151 counted.
    EXPECT_EQ(lists, 151);  // four of the 156 CPLs carry no list
}

// One expected list entry: the descriptor id as its fmt text, and the kinds() string for that
// entry.
struct Expected {
    std::string id;
    std::string kinds;
};

// One parameter of the value test. file is relative to kPhotonRoot. entries are in document order.
// check inspects the fields and runs only when every entry matched.
struct PhotonCase {
    std::string file;
    std::vector<Expected> entries;
    std::function<void(const EssenceDescriptorList&)> check;
};

// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages, so a failing case shows its file path.
void PrintTo(const PhotonCase& c, std::ostream* os) {
    *os << c.file;
}

class PhotonDescriptorValues : public ::testing::TestWithParam<PhotonCase> {};

// Checks the ids and kinds of every entry in order, then runs the case's own field checks.
TEST_P(PhotonDescriptorValues, MatchTheFile) {
    const auto& c = GetParam();
    auto list = read_photon(c.file);
    // ASSERT ends the test on a size mismatch, so the indexing below always stays in range.
    ASSERT_EQ(list.essence_descriptor.size(), c.entries.size()) << c.file;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        // The id is compared through its fmt text form, so the expected string must match how that
        // type formats.
        EXPECT_EQ(fmt::format("{}", list.essence_descriptor[i].id), c.entries[i].id) << c.file;
        EXPECT_EQ(kinds(list.essence_descriptor[i]), c.entries[i].kinds) << c.file;
    }
    // HasFailure also counts the non-fatal failures above, such as a wrong kind. The check lambdas
    // dereference optionals picked by index, so skipping them avoids dereferencing an empty one.
    if (HasFailure()) return;
    c.check(list);
}

using CP = ColorPrimaries::Kind;
using TC = TransferCharacteristic::Kind;
using CE = CodingEquations::Kind;
using VC = VideoCodec::Kind;

// Takes its argument by auto, so it serves both CDCIDescriptor and RGBADescriptor, which share
// these member names. Each optional field is compared with a plain value and fails when the field
// is absent. The ASSERT returns only from this helper, so the caller keeps running.
void expect_picture(const auto& d, std::uint32_t width, std::uint32_t height, EditRate rate,
                    VC codec) {
    EXPECT_EQ(d.stored_width, width);
    EXPECT_EQ(d.stored_height, height);
    EXPECT_EQ(d.sample_rate, rate);
    ASSERT_TRUE(d.picture_compression.has_value());
    EXPECT_EQ(d.picture_compression->kind, codec);
}

// Both primaries and transfer characteristic must be present. Coding equations must be present
// exactly when equations is given, so std::nullopt asserts that the element is absent.
void expect_colour(const auto& d, CP primaries, TC transfer, std::optional<CE> equations) {
    ASSERT_TRUE(d.color_primaries && d.transfer_characteristic);
    EXPECT_EQ(d.color_primaries->kind, primaries);
    EXPECT_EQ(d.transfer_characteristic->kind, transfer);
    EXPECT_EQ(d.coding_equations.has_value(), equations.has_value());
    if (d.coding_equations && equations) {
        EXPECT_EQ(d.coding_equations->kind, *equations);
    }
}

// Every WAVE descriptor checked here must be 24-bit and carry a soundfield group label. Its tag
// symbol must be the given kind with an empty text part.
void expect_wave(const WAVEPCMDescriptor& d, std::uint32_t channels, EditRate rate,
                 McaTagSymbol::Kind group) {
    EXPECT_EQ(d.channel_count, channels);
    EXPECT_EQ(d.quantization_bits, 24u);
    EXPECT_EQ(d.sample_rate, rate);
    ASSERT_TRUE(d.sub_descriptors && d.sub_descriptors->soundfield_group_label_sub_descriptor);
    EXPECT_EQ(d.sub_descriptors->soundfield_group_label_sub_descriptor->mca_tag_symbol,
              (McaTagSymbol{group, ""}));
}

// This base name serves three cases: the plain file, _ColorError and _CodecError. All three share
// the entry list below.
const std::string kApp2E2014 =
    "TestIMP/Application2Extended/CPL_BLACKL_202_1080p_REC709_178_ENG_"
    "fe8cf2f4-1bcd-4145-8f72-6775af4038c4";
const std::vector<Expected> kApp2E2014Entries = {
    {"3d3a369d-bce0-4347-8c45-ac527451a0f2", "CDCI"},
    {"6086c285-d8b2-4c03-ba5b-b31f3b8cf059", "WAVE"},
    {"fe0ca4ce-2877-411b-9fbf-e8c64d561a6d", "WAVE"},
    {"3febc096-8727-495d-8715-bb5398d98cfe", "TimedText"},
};

// The final lambda names each case "file" plus its index, so the third case runs as file2. The
// file paths themselves contain characters that cannot appear in a test name.
INSTANTIATE_TEST_SUITE_P(
    Files, PhotonDescriptorValues,
    ::testing::Values(
        PhotonCase{kApp2E2014 + ".xml", kApp2E2014Entries,
                   [](const EssenceDescriptorList& list) {
                       // Safe to dereference because MatchTheFile has already confirmed that entry
                       // 0 is a CDCI.
                       const auto& cdci = *list.essence_descriptor[0].cdci_descriptor;
                       expect_picture(cdci, 1920, 1080, {24000, 1001}, VC::Jpeg2000Broadcast);
                       expect_colour(cdci, CP::Bt709, TC::Bt709, CE::Bt709);
                       EXPECT_EQ(cdci.instance_uid, "b3fb64fd-3f32-41d8-852a-4f30c83fa554");
                       EXPECT_EQ(cdci.component_depth, 10u);
                       EXPECT_EQ(cdci.color_siting, 0u);
                       EXPECT_EQ(cdci.black_ref_level, 64u);
                       EXPECT_EQ(cdci.white_ref_level, 940u);
                       EXPECT_EQ(cdci.frame_layout, "FullFrame");
                       EXPECT_EQ(cdci.image_aspect_ratio, "16/9");
                       // sub_descriptors and the JPEG 2000 sub-descriptor are dereferenced
                       // directly, so this file must carry both.
                       const auto& j2k = *cdci.sub_descriptors->jpeg2000_sub_descriptor;
                       EXPECT_EQ(j2k.rsiz, 261u);
                       EXPECT_EQ(j2k.csiz, 3u);
                       // ASSERT guards the index-7 access two lines below.
                       ASSERT_EQ(j2k.j2c_layout->rgba_component.size(), 8u);
                       EXPECT_EQ(j2k.j2c_layout->rgba_component[0].code, "CompLuma");
                       EXPECT_EQ(j2k.j2c_layout->rgba_component[0].component_size, 10u);
                       EXPECT_EQ(j2k.j2c_layout->rgba_component[7].code, "CompNull");
                       // Written as hexadecimal text, not as J2KComponentSizing children.
                       EXPECT_TRUE(j2k.picture_component_sizing->j2k_component_sizing.empty());

                       // The 5.1 track is checked in more detail than the stereo one: its audio
                       // sample rate, linked track and spoken language.
                       const auto& surround = *list.essence_descriptor[1].wave_pcm_descriptor;
                       expect_wave(surround, 6, {48000, 1}, McaTagSymbol::Kind::Sg51);
                       EXPECT_EQ(surround.audio_sample_rate, (EditRate{48000, 1}));
                       EXPECT_EQ(surround.linked_track_id, 2u);
                       EXPECT_EQ(surround.sub_descriptors->soundfield_group_label_sub_descriptor
                                     ->rfc5646_spoken_language,
                                 LanguageTag{"en-US"});
                       expect_wave(*list.essence_descriptor[2].wave_pcm_descriptor, 2, {48000, 1},
                                   McaTagSymbol::Kind::SgSt);

                       // The timed text InstanceID keeps its urn:uuid: prefix, while the entry id
                       // compared earlier has no prefix.
                       const auto& text = *list.essence_descriptor[3].dc_timed_text_descriptor;
                       EXPECT_EQ(text.instance_id, "urn:uuid:3febc096-8727-495d-8715-bb5398d98cfe");
                       EXPECT_EQ(text.sample_rate, (EditRate{24000, 1001}));
                       EXPECT_EQ(text.namespace_uri, "http://www.w3.org/ns/ttml");
                       EXPECT_TRUE(text.rfc5646_language_tag_list.empty());
                   }},
        PhotonCase{
            kApp2E2014 + "_ColorError.xml", kApp2E2014Entries,
            [](const EssenceDescriptorList& list) {
                // Labels that are not recognised still read. Each is kept as Unknown together with
                // its URN text exactly as written, rather than failing the list.
                const auto& cdci = *list.essence_descriptor[0].cdci_descriptor;
                EXPECT_EQ(cdci.color_primaries,
                          (ColorPrimaries{CP::Unknown,
                                          "urn:smpte:ul:060e2b34.04010106.04010101.03030001"}));
                EXPECT_EQ(cdci.transfer_characteristic,
                          (TransferCharacteristic{
                              TC::Unknown, "urn:smpte:ul:060e2b34.0401.0101.04010101.01020001"}));
                EXPECT_EQ(cdci.coding_equations,
                          (CodingEquations{CE::Unknown,
                                           "urn:smpte:ul:060e2b34.04010101.04010101.02020001"}));
                // The codec label in this file is still recognised, so a colour error does not
                // affect the other labels.
                EXPECT_EQ(cdci.picture_compression->kind, VC::Jpeg2000Broadcast);
            }},
        PhotonCase{kApp2E2014 + "_CodecError.xml", kApp2E2014Entries,
                   [](const EssenceDescriptorList& list) {
                       // 04.01.02.02 then 03.02.00.00: an MPEG-2 label, not an IMF codec.
                       EXPECT_EQ(list.essence_descriptor[0].cdci_descriptor->picture_compression,
                                 (VideoCodec{VC::Mpeg2, ""}));
                   }},
        PhotonCase{"TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7.xml",
                   {{"807a56ad-5765-4581-a299-942e411566bc", "RGBA"},
                    {"5a2f161f-17f0-4b47-8524-7b19f79360d6", "IAB"}},
                   [](const EssenceDescriptorList& list) {
                       // In this RGBA descriptor the coding equations are absent, as the
                       // std::nullopt below requires.
                       const auto& rgba = *list.essence_descriptor[0].rgba_descriptor;
                       expect_picture(rgba, 3840, 2160, {24, 1}, VC::Jpeg2000Imf4k);
                       expect_colour(rgba, CP::P3D65, TC::PqSt2084, std::nullopt);
                       const auto& phdr = *rgba.sub_descriptors->phdr_metadata_track_sub_descriptor;
                       EXPECT_EQ(phdr.phdr_metadata_track_sub_descriptor_source_track_id, 3u);
                       // The IAB descriptor records a channel count of 0 and a sample rate equal
                       // to the picture's 24/1.
                       const auto& iab = *list.essence_descriptor[1].iab_essence_descriptor;
                       EXPECT_EQ(iab.channel_count, 0u);
                       EXPECT_EQ(iab.quantization_bits, 24u);
                       EXPECT_EQ(iab.sample_rate, (EditRate{24, 1}));
                       EXPECT_EQ(
                           iab.sub_descriptors->iab_soundfield_label_sub_descriptor->mca_tag_symbol,
                           (McaTagSymbol{McaTagSymbol::Kind::Iab, ""}));
                   }},
        PhotonCase{
            "TestIMP/Application2E2021/CPL_b2e1ace2-9c7d-4c12-b2f7-24bde303869e.xml",
            {{"d3f43296-c41a-4670-8e8d-8823dcbaa64f", "RGBA"}},
            [](const EssenceDescriptorList& list) {
                const auto& rgba = *list.essence_descriptor[0].rgba_descriptor;
                expect_picture(rgba, 1920, 1080, {30, 1}, VC::Jpeg2000Ht);
                expect_colour(rgba, CP::Bt2020, TC::PqSt2084, std::nullopt);
                // pcap is a 64-bit field; this file carries the value 131072.
                EXPECT_EQ(
                    rgba.sub_descriptors->jpeg2000_sub_descriptor->j2k_extended_capabilities->pcap,
                    131072u);
            }},
        PhotonCase{"TestIMP/Application2E5ED/CPL_ASC-STEM2_HTJ2K_12BIT_LOSSLESS.xml",
                   {{"3bd1e2d9-76d6-417a-881c-38c23b537319", "RGBA"},
                    {"c8268a8a-c3bf-456a-bdca-d8f267c87210", "WAVE"}},
                   [](const EssenceDescriptorList& list) {
                       // Its UL elements end in a comment after the label.
                       const auto& rgba = *list.essence_descriptor[0].rgba_descriptor;
                       // These label checks pass only if the labels are recognised despite the
                       // trailing comment.
                       expect_picture(rgba, 7680, 4320, {24, 1}, VC::Jpeg2000Ht);
                       expect_colour(rgba, CP::Bt2020, TC::PqSt2084, CE::Bt2020Ncl);
                       EXPECT_EQ(rgba.instance_id, "urn:uuid:15baf3b6-66ea-439e-a2a5-82e82aa154af");
                       expect_wave(*list.essence_descriptor[1].wave_pcm_descriptor, 6, {48000, 1},
                                   McaTagSymbol::Kind::Sg51);
                   }},
        PhotonCase{"TestIMP/PHDR/CPL_3aa56098-7709-4673-9266-7f0c70ba10d8.xml",
                   {{"6bc264f3-e206-4358-90c6-2bfd2227ec0b", "RGBA"},
                    {"cd9ed338-f62b-47be-a2c1-2534f341c1b6", "WAVE"}},
                   [](const EssenceDescriptorList& list) {
                       const auto& rgba = *list.essence_descriptor[0].rgba_descriptor;
                       expect_picture(rgba, 3840, 2160, {24000, 1001}, VC::Jpeg2000Imf4k);
                       expect_colour(rgba, CP::P3D65, TC::PqSt2084, std::nullopt);
                       // This RGBA carries both a PHDR and a JPEG 2000 sub-descriptor at once.
                       const auto& subs = *rgba.sub_descriptors;
                       ASSERT_TRUE(subs.phdr_metadata_track_sub_descriptor.has_value());
                       EXPECT_EQ(subs.phdr_metadata_track_sub_descriptor
                                     ->phdr_metadata_track_sub_descriptor_source_track_id,
                                 3u);
                       EXPECT_TRUE(subs.jpeg2000_sub_descriptor.has_value());
                       expect_wave(*list.essence_descriptor[1].wave_pcm_descriptor, 6, {48000, 1},
                                   McaTagSymbol::Kind::Sg51);
                   }},
        PhotonCase{"TestIMP/HT/IMP/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
                   {{"8f05bbd7-6528-493d-a521-061a866bb35f", "RGBA"},
                    {"9ba0f02b-24aa-4ba8-b2e5-72fbc15ca960", "WAVE"}},
                   [](const EssenceDescriptorList& list) {
                       const auto& rgba = *list.essence_descriptor[0].rgba_descriptor;
                       expect_picture(rgba, 1920, 1080, {60000, 1001}, VC::Jpeg2000Ht);
                       expect_colour(rgba, CP::Bt709, TC::Bt709, CE::Bt709);
                       expect_wave(*list.essence_descriptor[1].wave_pcm_descriptor, 2, {48000, 1},
                                   McaTagSymbol::Kind::SgSt);
                   }},
        PhotonCase{"TestIMP/IAB/CompleteIMP2026/CPL_dae1aac5-a019-4b82-b2cb-3d9306005c71.xml",
                   {{"d54af3ca-c06d-467e-8878-50838ecae5eb", "RGBA"},
                    {"8a9263e4-76a2-4e77-bc84-582724e095bb", "IAB"}},
                   [](const EssenceDescriptorList& list) {
                       expect_picture(*list.essence_descriptor[0].rgba_descriptor, 1920, 1080,
                                      {24000, 1001}, VC::Jpeg2000Broadcast);
                       const auto& iab = *list.essence_descriptor[1].iab_essence_descriptor;
                       std::vector<std::uint32_t> channel_ids;
                       // value_or(99) turns a missing channel id into 99, which is not among the
                       // expected ids, so a missing id shows up in the diff.
                       for (const auto& channel : iab.sub_descriptors->iab_channel_sub_descriptor) {
                           channel_ids.push_back(channel.iab_channel_id.value_or(99));
                       }
                       // The ids are not contiguous and follow document order.
                       EXPECT_EQ(channel_ids,
                                 (std::vector<std::uint32_t>{0, 2, 4, 5, 7, 8, 9, 11, 12, 13}));
                   }},
        PhotonCase{"TestIMP/ISXD/CPL_ISXD_TEST_1.xml",
                   {{"4ad7ca3d-5892-4a4c-909b-789deb26c173", "RGBA"},
                    {"b365f6a9-6b3d-4ed0-a810-a78e2adaa3fb", "ISXD"}},
                   [](const EssenceDescriptorList& list) {
                       // Index 1 is the ISXD entry; entry 0 is the RGBA, which this case does not
                       // inspect.
                       const auto& isxd = *list.essence_descriptor[1].isxd_data_essence_descriptor;
                       EXPECT_EQ(isxd.instance_id, "urn:uuid:d1d8d0b3-366c-4eab-879f-e8ce274181fa");
                       EXPECT_EQ(isxd.linked_track_id, 2u);
                       EXPECT_EQ(isxd.sample_rate, (EditRate{48, 1}));
                       EXPECT_EQ(isxd.data_essence_coding,
                                 "urn:smpte:ul:060e2b34.04010105.0e090606.00000000");
                       EXPECT_EQ(isxd.namespace_uri, "http://www.dolby.com/schemas/dvmd-fw/4_0_2");
                       EXPECT_EQ(
                           isxd.sub_descriptors->container_constraints_sub_descriptor->instance_id,
                           "urn:uuid:4fd6fc8a-5152-4fdc-89e4-612f6786c26f");
                   }},
        PhotonCase{
            "TestIMP/TimedTextImageAndTextProfile/"
            "CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
            {{"32ceee20-7599-4ae8-9235-91437abaf99e", "RGBA"},
             {"4d73ff3d-0f4c-4e43-b8e9-2c8a75074ea8", "WAVE"},
             {"f03f6842-f332-4e4b-aa4e-b02414d284ee", "TimedText"},
             {"147031ed-9102-4e1a-96ec-7625ecc41b5d", "TimedText"}},
            [](const EssenceDescriptorList& list) {
                // The two timed text entries are told apart by namespace: entry 2 is the text
                // profile and entry 3 is the image profile.
                const auto& text = *list.essence_descriptor[2].dc_timed_text_descriptor;
                EXPECT_EQ(text.rfc5646_language_tag_list, (std::vector<LanguageTag>{{"en"}}));
                EXPECT_EQ(text.namespace_uri, "http://www.w3.org/ns/ttml/profile/imsc1/text");
                EXPECT_EQ(list.essence_descriptor[3].dc_timed_text_descriptor->namespace_uri,
                          "http://www.w3.org/ns/ttml/profile/imsc1/image");
            }},
        PhotonCase{"TestIMP/SADM/ST2067-203_audio_track_file__compliant/"
                   "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml",
                   // The second entry is an MGA sound descriptor, a kind the model does not keep.
                   {{"e4ad0a9e-346a-43ee-8b09-caa10a8404ba", "CDCI"},
                    {"27487f12-11ac-48a6-b415-8a4322456bc6", ""}},
                   [](const EssenceDescriptorList& list) {
                       // Only the CDCI is checked, because the second entry fills no field the
                       // model keeps.
                       expect_picture(*list.essence_descriptor[0].cdci_descriptor, 1920, 1080,
                                      {50, 1}, VC::Jpeg2000Broadcast);
                   }}),
    [](const auto& info) { return "file" + std::to_string(info.index); });

}  // namespace
}  // namespace pelvane::cpl
