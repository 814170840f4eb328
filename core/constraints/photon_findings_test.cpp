// The public photon CPLs through the core-constraints validator that each one's namespace
// selects: the findings of every file, checked by hand once against the CPL and frozen
// (PELVANE_UPDATE_GOLDEN=1 rewrites the list; check every changed line by hand before keeping it).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/validator_registry.hpp"
#include "core/cpl/reader.hpp"

namespace pelvane::constraints {
namespace {
// Named: the module's test files compile as one unit, where these helpers' names recur.
namespace photon_findings {

namespace fs = std::filesystem;

// The path is rooted at the PELVANE_SOURCE_DIR macro, so the tests read the CPLs and the golden
// file straight from the source tree.
const fs::path kPhotonDir = fs::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon";
const fs::path kGolden =
    fs::path(PELVANE_SOURCE_DIR) / "core/constraints/testdata/photon_core_findings.txt";

// Reads the whole file in binary mode. A file that cannot be opened yields an empty string instead
// of an exception, so a missing golden file shows up as a failed comparison.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Paths are relative to kPhotonDir and sorted, because directory iteration order is unspecified.
// Sorting keeps the golden output stable across runs and filesystems.
std::vector<fs::path> photon_cpls() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(kPhotonDir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            out.push_back(fs::relative(entry.path(), kPhotonDir));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Prints only the location fields that are set, each with a leading space. The CPL Id is left out,
// because the file path already names the CPL.
std::string location_text(const diagnostics::Location& location) {
    std::string out;
    if (location.segment) out += fmt::format(" segment={}", *location.segment);
    if (location.resource_id) out += fmt::format(" resource={}", *location.resource_id);
    if (location.path) out += fmt::format(" path={}", *location.path);
    return out;
}

// The core validator alone (no application validator), without the schema layer's findings.
std::string core_findings(const cpl::CompositionPlaylist& cpl) {
    CplValidatorConfig config;
    config.app_targets.emplace();
    std::string out;
    for (const auto& finding : run_cpl_validators(config, cpl)) {
        // Schema-layer findings are dropped, so the frozen list holds only what the constraint
        // validators report.
        if (finding.source == diagnostics::IssueSource::XsdLayer) continue;
        out += fmt::format("  {} {}{}: {}\n", diagnostics::to_string(finding.severity),
                           finding.code, location_text(finding.location), finding.message);
    }
    return out;
}

std::string all_findings() {
    std::string out;
    for (const auto& path : photon_cpls()) {
        const std::string text = read_file(kPhotonDir / path);
        // XML files that do not mention CompositionPlaylist are skipped. A CPL that fails to parse
        // is recorded as a "not read" line, so a reader failure also changes the frozen list.
        if (text.find("CompositionPlaylist") == std::string::npos) continue;
        out += path.generic_string() + "\n";
        auto cpl = cpl::parse_cpl(text);
        if (!cpl) {
            out += "  not read: " + cpl.error().message() + "\n";
            continue;
        }
        out += core_findings(*cpl);
    }
    return out;
}

TEST(PhotonCoreFindings, MatchTheFrozenList) {
    const std::string actual = all_findings();
    // When the variable is set, the golden file is rewritten before the comparison, so that run
    // passes against what it just wrote.
    if (std::getenv("PELVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGolden, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, read_file(kGolden));
}

cpl::CompositionPlaylist read_photon_cpl(std::string_view path) {
    auto cpl = cpl::parse_cpl(read_file(kPhotonDir / path));
    // A parse failure is recorded without stopping the test. A default CPL is returned so the
    // callers' loops carry on.
    if (!cpl) ADD_FAILURE() << path << ": " << cpl.error().message();
    return cpl.value_or(cpl::CompositionPlaylist{});
}

// Real CPLs that no core rule objects to: from each core edition, not one Error.
TEST(PhotonCoreFindings, CompliantCplsDrawNoCoreError) {
    const std::string_view paths[] = {
        "TestIMP/Application2/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml",
        "TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7.xml",
        "TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7_ht_j2k_profile.xml",
        "TestIMP/Application2E2021/CPL_b2e1ace2-9c7d-4c12-b2f7-24bde303869e.xml",
        "TestIMP/Application2E5ED/CPL_ASC-STEM2_HTJ2K_12BIT_LOSSLESS.xml",
        "TestIMP/Application2E5ED/CPL_ASC-STEM2_J2K_12BIT_LOSSLESS.xml",
        "TestIMP/Application5/PhotonApp5Test/CPL_cfad00b4-77b5-4d06-bd9d-48bc21c8fc0e.xml",
        "TestIMP/ApplicationIdentification/CPL_1371bafb-696f-49b7-ac28-0ca361c851bc.xml",
        "TestIMP/HT/IMP/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
        "TestIMP/IAB/CPL/IAB_CPL_valid_iabsequence.xml",
        "TestIMP/IAB/CompleteIMP2026/CPL_dae1aac5-a019-4b82-b2cb-3d9306005c71.xml",
        "TestIMP/IMF-2020/CPL-2020_updated-core-constraints.xml",
        "TestIMP/ISXD/CompleteIMP/CPL_ISXD_TEST_1.xml",
        "TestIMP/MERIDIAN_Netflix_Photon_161006/CPL_0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85.xml",
        "TestIMP/PHDR/CPL_3aa56098-7709-4673-9266-7f0c70ba10d8.xml",
        "TestIMP/SADM/ST2067-203_audio_track_file__compliant/"
        "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml",
        "TestIMP/TimedTextImageAndTextProfile/CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
    };
    for (auto path : paths) {
        const auto cpl = read_photon_cpl(path);
        // Each CPL is checked under automatic selection and under each of the three core editions.
        // EXPECT_LT relies on severities being ordered, so any finding at Error or above fails.
        for (auto core : {CoreSpecTarget::Auto, CoreSpecTarget::V2013, CoreSpecTarget::V2016,
                          CoreSpecTarget::V2020}) {
            CplValidatorConfig config;
            config.core_spec = core;
            config.app_targets.emplace();
            for (const auto& finding : run_cpl_validators(config, cpl)) {
                EXPECT_LT(finding.severity, diagnostics::IssueSeverity::Error)
                    << path << " " << static_cast<int>(core) << ": " << finding.code << " "
                    << finding.message;
            }
        }
    }
}

// The application validators that real ApplicationIdentification lists select, and which of
// them finds its own URI missing.
TEST(PhotonCoreFindings, ApplicationIdentificationOfRealCpls) {
    const struct {
        std::string_view path;
        std::vector<std::string_view> validators;
        std::size_t mismatches;
    } cases[] = {
        {"TestIMP/ApplicationIdentification/CPL-multiple-values-non-supported.xml",
         {"ST 2067-21:2023 (App2E)"},
         1},
        {"TestIMP/ApplicationIdentification/CPL-multiple-values-partially-supported.xml",
         {"ST 2067-21:2023 (App2E)"},
         1},
        {"TestIMP/ApplicationIdentification/CPL-multiple-values-supported-duplicated.xml", {}, 0},
        {"TestIMP/ApplicationIdentification/CPL-multiple-values-supported.xml",
         {"ST 2067-21:2023 (App2E)"},
         1},
        {"TestIMP/ApplicationIdentification/CPL_1371bafb-696f-49b7-ac28-0ca361c851bc.xml",
         {"ST 2067-21:2023 (App2E)"},
         0},
        {"TestIMP/Application2E5ED/CPL_ASC-STEM2_J2K_12BIT_LOSSLESS.xml",
         {"ST 2067-21:2023 (App2E)"},
         0},
        {"TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7.xml",
         {"ST 2067-21:2020 (App2E)"},
         0},
    };
    // With an empty core namespace only application validators are selected. Their spec ids are
    // compared in selection order, and only findings whose code ends in "7.1/AppIdMismatch" are
    // counted. The duplicated-values CPL selects none.
    for (const auto& c : cases) {
        const auto cpl = read_photon_cpl(c.path);
        CplValidatorConfig config;
        config.core_namespace = "";  // no core validator
        std::vector<std::string_view> validators;
        std::size_t mismatches = 0;
        for (const auto& validator : select_cpl_validators(config, cpl)) {
            validators.push_back(validator->spec_id());
            for (const auto& finding : validator->validate_cpl(cpl)) {
                if (finding.code.ends_with("7.1/AppIdMismatch")) ++mismatches;
            }
        }
        EXPECT_EQ(validators, c.validators) << c.path;
        EXPECT_EQ(mismatches, c.mismatches) << c.path;
    }
}

}  // namespace photon_findings
}  // namespace
}  // namespace pelvane::constraints
