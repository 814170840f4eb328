// The JSON form of photon CPL descriptor lists, one per descriptor family, against golden files.
#include <gtest/gtest.h>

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
    std::string cpl;     // below core/cpl/testdata/photon/TestIMP
    std::string golden;  // below core/cpl/descriptors/testdata/golden
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.golden;
}

class DescriptorJsonGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(DescriptorJsonGolden, MatchesGoldenFile) {
    const auto& c = GetParam();
    const auto expected = slurp(kSource / "core/cpl/descriptors/testdata/golden" / c.golden);
    ASSERT_FALSE(expected.empty()) << c.golden;
    EXPECT_EQ(list_json(kSource / "core/cpl/testdata/photon/TestIMP" / c.cpl), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Families, DescriptorJsonGolden,
    testing::Values(
        // CDCI with JPEG 2000 layout, WAVE PCM with soundfield groups, timed text.
        GoldenCase{"Application2Extended/"
                   "CPL_BLACKL_202_1080p_REC709_178_ENG_fe8cf2f4-1bcd-4145-8f72-6775af4038c4.xml",
                   "cdci_wave_timed_text.json"},
        // RGBA with PHDR and JPEG 2000 sub-descriptors, IAB with channel sub-descriptors.
        GoldenCase{"IAB/CompleteIMP2026/CPL_dae1aac5-a019-4b82-b2cb-3d9306005c71.xml",
                   "rgba_phdr_iab.json"},
        // RGBA with JPEG 2000 extended capabilities (HTJ2K), WAVE PCM.
        GoldenCase{"HT/IMP/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml", "rgba_htj2k_wave.json"},
        // ISXD with its container constraints sub-descriptor.
        GoldenCase{"ISXD/CPL_ISXD_TEST_1.xml", "rgba_isxd.json"},
        // Timed text with a language tag list, image and text profiles.
        GoldenCase{"TimedTextImageAndTextProfile/CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
                   "timed_text_languages.json"}),
    [](const auto& info) {
        auto name = info.param.golden;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace pelvane::cpl
