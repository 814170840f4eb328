// The driver's passes over one local package: the digest verifies the file that the header
// checks read, so a track file replaced between the two passes is never verified, even when the
// packing list's digest is that of the new bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/digest_step.hpp"
#include "cli/package_stage.hpp"
#include "cli/tests/package_copy.hpp"
#include "core/package/input.hpp"

namespace pelvane::cli {
namespace {

const std::string kReplacedTrack = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
const std::string kVideoPkl = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
// Byte 12 of the operational pattern label in the partition pack: 0x02 makes it OP2a.
constexpr std::size_t kOperationalPatternComplexity = 84 + 12;

TEST(DigestStep, TrackFileReplacedBetweenThePassesIsNeverVerified) {
    const struct {
        const char* name;
        bool replaced;  // the OP2a bytes put in place between the passes
        bool skip_disk_checks;
        bool changed_found;
    } rows[] = {
        {"unchanged", false, false, false},
        {"replaced between the passes", true, false, true},
        // No header checks read the file: the digest is all there is, as before.
        {"replaced, no header checks", true, true, false},
    };
    for (const auto& row : rows) {
        const testing::PackageCopy copy("between-passes");
        const std::filesystem::path video = copy.file(kReplacedTrack);
        const std::string read = testing::read_file(video);
        std::string later = read;
        later[kOperationalPatternComplexity] = 0x02;
        // The packing list is made for the bytes the digest will read.
        if (row.replaced)
            testing::replace_in(copy.file(kVideoPkl), testing::pkl_sha1(read),
                                testing::pkl_sha1(later));

        auto input = package::read_package_input(copy.path());
        ASSERT_TRUE(input) << row.name;
        auto package = LoadedPackage::parse(std::move(*input));
        ASSERT_TRUE(package) << row.name;
        const auto report = package->structure_pass({}, row.skip_disk_checks);
        for (const auto* list : {&report.critical, &report.errors}) {
            for (const auto& issue : *list) ADD_FAILURE() << row.name << ": " << issue.message;
        }

        // Between the passes: the file is replaced whole, under a new inode.
        if (row.replaced) {
            testing::write_file(video.string() + ".new", later);
            std::filesystem::rename(video.string() + ".new", video);
        }
        const auto findings = run_digest_step(package->digest_input(), {});
        if (!row.changed_found) {
            for (const auto& issue : findings) ADD_FAILURE() << row.name << ": " << issue.message;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << row.name;
        EXPECT_EQ(findings[0].code, "PELVANE:Package/FileChangedDuringHash");
        EXPECT_EQ(findings[0].severity, diagnostics::IssueSeverity::Error);
        EXPECT_EQ(findings[0].message,
                  "'" + video.string() +
                      "' changed between its header checks and its digest; verify it again when "
                      "nothing writes to the package");
        EXPECT_EQ(findings[0].location.file, video);
    }
}

}  // namespace
}  // namespace pelvane::cli
