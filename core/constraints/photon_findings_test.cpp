// The public photon CPLs through the core-constraints validator that each one's namespace
// selects: the findings of every file, checked by hand once against the CPL and frozen.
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

namespace fs = std::filesystem;

const fs::path kPhotonDir = fs::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon";
const fs::path kGolden =
    fs::path(PELVANE_SOURCE_DIR) / "core/constraints/testdata/photon_core_findings.txt";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    if (std::getenv("PELVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGolden, std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, read_file(kGolden));
}

}  // namespace
}  // namespace pelvane::constraints
