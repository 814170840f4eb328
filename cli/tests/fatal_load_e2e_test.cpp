// End to end: a package that cannot be loaded (no asset map, an asset map that is not XML) is
// reported in every format by its finding and the verdict alone: no header line counts what was
// never read and no digest totals line claims verified assets, on either output stream.
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace pelvane::cli {
namespace {

namespace fs = std::filesystem;
using testing::PackageCopy;
using testing::run_pelvane;
using testing::write_file;

struct FatalLoad {
    std::string name;
    std::function<void(const PackageCopy&)> damage;
    std::string why;  // part of the finding's message
};

const FatalLoad kFatalLoads[] = {
    {"EmptyFolder",
     [](const PackageCopy& p) {
         for (const auto& entry : fs::directory_iterator(p.path())) fs::remove_all(entry.path());
     },
     "Missing required file: ASSETMAP.xml"},
    {"MalformedAssetMap",
     [](const PackageCopy& p) {
         write_file(p.file("ASSETMAP.xml"),
                    "<?xml version=\"1.0\"?>\n<AssetMap "
                    "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">\n  <Id>urn:uuid:");
     },
     ""},
};

// Every format, each with the digest phase on, as a plain run does.
TEST(FatalLoadE2e, EveryFormatShowsTheFindingAndTheVerdictOnly) {
    for (const FatalLoad& load : kFatalLoads) {
        SCOPED_TRACE(load.name);
        const PackageCopy package("fatal-" + load.name);
        load.damage(package);
        const std::string path = package.path();

        const auto json = run_pelvane({"validate", path, "-f", "json"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.err, "");
        const auto result = nlohmann::ordered_json::parse(json.out);
        const auto& critical = result["validation"]["critical"];
        ASSERT_EQ(critical.size(), 1u) << json.out;
        EXPECT_EQ(critical[0]["code"], "PELVANE:Package/ParseError");
        const std::string message = critical[0]["message"];
        EXPECT_TRUE(message.starts_with("Failed to parse IMF package: ")) << message;
        EXPECT_NE(message.find(load.why), std::string::npos) << message;
        // The texts below quote the message as it stands.
        ASSERT_EQ(message.find_first_of("\"|\\"), std::string::npos) << message;

        const struct {
            std::string format;
            std::string out;
        } texts[] = {
            {"summary", "Validation findings:\n  error   PELVANE:Package/ParseError " + message +
                            "\n\nfailed 1 error(s)\n"},
            {"markdown",
             "# IMF Package Validation Report\n\n## Validation Findings\n\n"
             "| Severity | Code | Message |\n|----------|------|---------|\n"
             "| 🔴 Critical | `PELVANE:Package/ParseError` | " +
                 message + " |\n\n**Result: FAILED** — 1 error(s), 0 warning(s)\n"},
            {"csv",
             "severity,code,message,cpl_id,suggestion\ncritical,PELVANE:Package/ParseError,\"" +
                 message + "\",,\"\"\n"},
        };
        for (const auto& text : texts) {
            SCOPED_TRACE(text.format);
            const auto run = run_pelvane({"validate", path, "-f", text.format});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, text.out);
            EXPECT_EQ(run.err, "Error: Validation failed\n");
        }
    }
}

}  // namespace
}  // namespace pelvane::cli
