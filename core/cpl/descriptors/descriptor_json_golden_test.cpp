// The JSON form of descriptor lists against golden files: photon CPLs, one per descriptor family,
// and a hand-made list that fills every member with a distinct value.
#include <gtest/gtest.h>
#include "core/cpl/value_types.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bind/record.hpp"
#include "core/cpl/essence_descriptor.hpp"

namespace pelvane::cpl {
namespace {

const std::filesystem::path kSource(PELVANE_SOURCE_DIR);

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string list_json(const std::filesystem::path& cpl) {
    auto document = bind::parse_document(slurp(cpl));
    if (!document) return "parse error: " + document.error().message();
    for (auto child : document->children(*document->document_element())) {
        const auto* element = document->element(child);
        if (element == nullptr ||
            bind::local_name(element->name.local_name) != "EssenceDescriptorList") {
            continue;
        }
        auto list = read_essence_descriptor_list(*document, child);
        if (!list) return "read error: " + list.error().message();
        return essence_descriptor_list_to_json(*list).dump(2) + "\n";
    }
    return "no EssenceDescriptorList";
}

struct GoldenCase {
    std::string name;
    std::string cpl;     // below the source root
    std::string golden;  // below the source root
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kPhoton = "core/cpl/testdata/photon/TestIMP/";
const std::string kGolden = "core/cpl/descriptors/testdata/golden/";
const std::string kMembers = "core/cpl/descriptors/testdata/members/";

class DescriptorJsonGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DescriptorJsonGolden, MatchesGoldenFile) {
    const auto& c = GetParam();
    const auto expected = slurp(kSource / c.golden);
    ASSERT_FALSE(expected.empty()) << c.golden;
    EXPECT_EQ(list_json(kSource / c.cpl), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Families, DescriptorJsonGolden,
    ::testing::Values(
        // CDCI with JPEG 2000 layout, WAVE PCM with soundfield groups, timed text.
        GoldenCase{"cdci_wave_timed_text",
                   kPhoton + "Application2Extended/CPL_BLACKL_202_1080p_REC709_178_ENG_"
                             "fe8cf2f4-1bcd-4145-8f72-6775af4038c4.xml",
                   kGolden + "cdci_wave_timed_text.json"},
        // RGBA with PHDR and JPEG 2000 sub-descriptors, IAB with channel sub-descriptors.
        GoldenCase{"rgba_phdr_iab",
                   kPhoton + "IAB/CompleteIMP2026/CPL_dae1aac5-a019-4b82-b2cb-3d9306005c71.xml",
                   kGolden + "rgba_phdr_iab.json"},
        // RGBA with JPEG 2000 extended capabilities (HTJ2K), WAVE PCM.
        GoldenCase{"rgba_htj2k_wave",
                   kPhoton + "HT/IMP/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
                   kGolden + "rgba_htj2k_wave.json"},
        // ISXD with its container constraints sub-descriptor.
        GoldenCase{"rgba_isxd", kPhoton + "ISXD/CPL_ISXD_TEST_1.xml", kGolden + "rgba_isxd.json"},
        // Timed text with a language tag list, image and text profiles.
        GoldenCase{"timed_text_languages",
                   kPhoton + "TimedTextImageAndTextProfile/"
                             "CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
                   kGolden + "timed_text_languages.json"},
        // Every member filled with its own value: each element reaches its own key, at its
        // integer width; second names and any member order give the same form.
        GoldenCase{"every_member", kMembers + "every_member.xml", kMembers + "every_member.json"},
        GoldenCase{"every_member_second_names", kMembers + "every_member_second_names.xml",
                   kMembers + "every_member.json"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pelvane::cpl
