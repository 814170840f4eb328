// The Application #2E rules over the public photon App #2E CPLs, under both editions: every
// finding was checked once against the CPL's descriptors and is frozen in
// testdata/app2e_photon_findings.txt. A mismatch writes the new rendering to the build tree.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/app2e_composition_checks.hpp"
#include "core/cpl/reader.hpp"

namespace pelvane::constraints {
namespace {
// Named: the module's test files compile as one unit, where these helpers' names recur.
namespace app2e_photon {

// Test material is located through PELVANE_SOURCE_DIR rather than the working directory, so the
// test finds it wherever the binary runs; every folder in kFolders is relative to this path.
const std::filesystem::path kPhotonDir =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon/TestIMP";
// The golden text is compared byte for byte with each run's rendering, so any change to a rule's
// code, message, suggestion or location shows up here.
const std::filesystem::path kGolden = std::filesystem::path(PELVANE_SOURCE_DIR) /
                                      "core/constraints/testdata/app2e_photon_findings.txt";

// Every CPL of these folders (App #2E and the App #2 plugfest material it grew from).
constexpr std::string_view kFolders[] = {
    "Application2E2020",
    "Application2E2021",
    "Application2E5ED",
    "Application2Extended",
    "HT/IMP",
    "MERIDIAN_Netflix_Photon_161006",
    "NYCbCrLT_3840x2160x23.98x10min",
    "Netflix_Sony_Plugfest_2015",
    "PHDR",
};

// Binary mode keeps line endings exactly as stored, so the comparison with the golden is not
// disturbed by newline translation; a file that cannot be opened yields an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the top level of each folder is scanned, and only names that start with "CPL" and end in
// ".xml" are kept; directory_iterator throws if a listed folder is missing.
std::vector<std::filesystem::path> photon_cpls() {
    std::vector<std::filesystem::path> paths;
    for (std::string_view folder : kFolders) {
        for (const auto& entry : std::filesystem::directory_iterator(kPhotonDir / folder)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("CPL") && name.ends_with(".xml")) paths.push_back(entry.path());
        }
    }
    // Directory iteration order is unspecified, so sorting fixes the rendering order that the
    // golden depends on.
    std::ranges::sort(paths);
    return paths;
}

// Each finding gives a header line of severity, category, code and whichever location parts are
// present, then the indented message and an optional suggestion line; no findings give an empty
// string.
std::string render(const std::vector<diagnostics::ValidationIssue>& findings) {
    std::string text;
    for (const auto& f : findings) {
        text += fmt::format("{} {} {}", to_string(f.severity), to_string(f.category), f.code);
        const auto& at = f.location;
        if (at.path) text += " @" + *at.path;
        if (at.segment) text += fmt::format(" segment={}", *at.segment);
        if (at.resource_id) text += " resource=" + *at.resource_id;
        text += "\n  " + f.message + "\n";
        if (f.suggestion) text += "  suggestion: " + *f.suggestion + "\n";
    }
    return text;
}

TEST(App2ePhotonCpls, FindingsUnderBothEditionsMatchTheCheckedRendering) {
    std::string rendering;
    std::size_t count = 0;
    for (const auto& path : photon_cpls()) {
        // The relative generic path uses forward slashes, so the header text is the same on every
        // platform.
        rendering += "== " + std::filesystem::relative(path, kPhotonDir).generic_string() + "\n";
        const auto cpl = cpl::parse_cpl(read_file(path));
        // A parse failure is recorded in the rendering instead of failing the test, so it changes
        // the golden and is not counted.
        if (!cpl) {
            rendering += "unreadable: " + cpl.error().message() + "\n";
            continue;
        }
        std::vector<diagnostics::ValidationIssue> v2021, v2020;
        // The flag matches the headings below: true renders as "HT allowed", false as "HT not
        // allowed".
        app2e_validate_all(*cpl, true, v2021);
        app2e_validate_all(*cpl, false, v2020);
        for (const auto& f : v2021) EXPECT_EQ(f.location.cpl_id, cpl->id) << path;
        rendering += "-- HT allowed\n" + render(v2021);
        // When both editions agree, only a marker line is written, which keeps the golden short.
        rendering += v2020 == v2021 ? "-- HT not allowed: the same\n"
                                    : "-- HT not allowed\n" + render(v2020);
        ++count;
    }
    // Fails if the folder listing shrinks or parsing breaks, since only parsed CPLs are counted.
    EXPECT_GE(count, 50u);
    // On mismatch the actual text is written to the build tree so it can be diffed or copied over
    // the golden; ADD_FAILURE lets the test finish.
    if (rendering != read_file(kGolden)) {
        const auto actual =
            std::filesystem::path(PELVANE_BINARY_DIR) / "app2e_photon_findings.actual.txt";
        std::ofstream(actual, std::ios::binary) << rendering;
        ADD_FAILURE() << "findings differ from " << kGolden << "; this run's are in " << actual;
    }
}

// HT-coded essence: the 2020 edition adds exactly the HT finding, once per HT descriptor.
TEST(App2ePhotonCpls, HtEssenceRefusedOnlyWithoutHt) {
    // These CPLs carry HT-coded essence and must parse.
    constexpr std::string_view kHtCpls[] = {
        "HT/IMP/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
        "Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7_ht_j2k_profile.xml",
        "Application2E2021/CPL_b2e1ace2-9c7d-4c12-b2f7-24bde303869e.xml",
        "Application2E5ED/CPL_ASC-STEM2_HTJ2K_12BIT_LOSSLESS.xml",
    };
    for (std::string_view name : kHtCpls) {
        const auto cpl = cpl::parse_cpl(read_file(kPhotonDir / name));
        ASSERT_TRUE(cpl) << name;
        std::vector<diagnostics::ValidationIssue> with_ht, without_ht;
        app2e_validate_all(*cpl, true, with_ht);
        app2e_validate_all(*cpl, false, without_ht);
        // erase_if returns the number removed, and each of these CPLs must yield exactly one HT
        // finding.
        const auto removed = std::erase_if(without_ht, [](const auto& f) {
            return f.code == "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed";
        });
        EXPECT_EQ(removed, 1u) << name;
        // Equality is element by element and in order, so the HT finding must be the only
        // difference between the editions.
        EXPECT_EQ(without_ht, with_ht) << name;
        for (const auto& f : with_ht) EXPECT_NE(f.code, "ST2067-21:2023:6.2.5/J2K-HT-Not-Allowed");
    }
}

}  // namespace app2e_photon
}  // namespace
}  // namespace pelvane::constraints
