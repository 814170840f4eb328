// End to end: `validate` on a real package with missing files and asset-map entries reports its
// missing CPL and track files from the structure pass, with digests skipped.
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace pelvane::cli::structure_pass_test {
namespace {

namespace fs = std::filesystem;
using testing::run_pelvane;
using testing::source_path;

// Photon's package as delivered: its XML beside the four track and CPL files it still has.
class MissingFilesPackage {
  public:
    MissingFilesPackage()
        : root_(fs::temp_directory_path() / ("pelvane-missing-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        const fs::path photon = source_path("core/validation/testdata/photon");
        for (const auto& entry :
             fs::directory_iterator(photon / "MissingFilesAndAssetMapEntries")) {
            fs::copy_file(entry.path(), root_ / entry.path().filename());
        }
        for (const char* name : {"AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf",
                                 "CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml",
                                 "Image-IMP1_01_tt.mxf", "Plugfest_IMSC_text_IMP1_01_en_tt.mxf"}) {
            fs::copy_file(photon / "TimedTextImageAndTextProfile" / name, root_ / name);
        }
        root_ = fs::canonical(root_);
    }
    ~MissingFilesPackage() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string path() const { return root_.string(); }

  private:
    fs::path root_;
};

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(StructurePassE2e, MissingCplAndTrackFilesAreReportedWithHashesSkipped) {
    const MissingFilesPackage package;
    const auto result = run_pelvane({"validate", package.path(), "--skip-hashes"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: Validation failed\n");
    const std::string& out = result.out;
    // The CPL and audio track file are in the PKL but not in the asset map: once from the
    // packing-list checks, once from the file manifest.
    EXPECT_EQ(count(out,
                    "  error   ST2067-2:2020:7/UnresolvedUuid PKL asset "
                    "ab38ef76-30fa-4b18-91d2-1ef95e206b46 "
                    "(CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml) not found in AssetMap\n"),
              2u)
        << out;
    EXPECT_EQ(count(out,
                    "  error   ST2067-2:2020:7/UnresolvedUuid PKL asset "
                    "bc1a3912-a90a-41b2-b16c-0915a2a1e088 "
                    "(AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf) not found in AssetMap\n"),
              2u);
    // The video track file and the OPL are listed but not delivered.
    EXPECT_EQ(count(out,
                    "  error   ST2067-2:2020:8.3/FileNotFound "
                    "[VIDEO_a3542de6-5010-41aa-8ab0-d90b90b7f5dc.mxf] Missing file for asset "
                    "a3542de6-5010-41aa-8ab0-d90b90b7f5dc: " +
                        package.path() + "/VIDEO_a3542de6-5010-41aa-8ab0-d90b90b7f5dc.mxf\n"),
              1u);
    EXPECT_EQ(count(out, "ST2067-2:2020:8.3/FileNotFound [OPL_8cf83c32"), 1u);
    // The delivered files the asset map does not list.
    EXPECT_EQ(count(out,
                    "  warning PELVANE:Package/UnlistedEssence File "
                    "'CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml' is present in the "
                    "package directory but not listed in the AssetMap\n"),
              1u);
    EXPECT_EQ(count(out, "PELVANE:Package/UnlistedEssence File 'AUDIO_bc1a3912"), 1u);
    // The loader names the OPL it could not read beside the manifest's finding.
    EXPECT_EQ(count(out,
                    "  error   PELVANE:Package/XmlReadError [OPL_8cf83c32-4949-4f00-b081-"
                    "01e12b18932f.xml] XML asset 'OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml' "
                    "(8cf83c32-4949-4f00-b081-01e12b18932f) could not be read: file not found\n"),
              1u);
    EXPECT_TRUE(out.ends_with("\nfailed 7 error(s), 2 warning(s)\n")) << out;
}

TEST(StructurePassE2e, SkippingDiskChecksLeavesTheManifestAndTheDirectoryScanOut) {
    const MissingFilesPackage package;
    const auto result = run_pelvane(
        {"validate", package.path(), "--skip-hashes", "--skip-disk-checks", "-f", "json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto report = nlohmann::ordered_json::parse(result.out)["validation"];
    std::vector<std::string> errors;
    for (const auto& finding : report["errors"]) errors.push_back(finding["code"]);
    // The undelivered OPL is still named: the loader could not read it.
    EXPECT_EQ(errors, (std::vector<std::string>{"PELVANE:Package/XmlReadError",
                                                "ST2067-2:2020:7/UnresolvedUuid",
                                                "ST2067-2:2020:7/UnresolvedUuid"}));
    EXPECT_TRUE(report["warnings"].empty());
    EXPECT_EQ(report["info"].size(), 4u);  // the unreferenced assets
    EXPECT_EQ(report["is_compliant"], false);
}

}  // namespace
}  // namespace pelvane::cli::structure_pass_test
