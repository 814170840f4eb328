// End to end: every report format of two small packages (one clean, one with parse-stage
// findings) against golden files; the JSON form also checked independently with python3.
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelvane::cli {
namespace {

using testing::run_pelvane;
using testing::source_path;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The machine's source directory and the creation time are the only run-dependent texts.
std::string normalise(std::string text) {
    const std::string source = PELVANE_SOURCE_DIR;
    for (std::size_t at = text.find(source); at != std::string::npos; at = text.find(source, at)) {
        text.replace(at, source.size(), "<SRC>");
    }
    const std::string key = "\"timestamp\": \"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::size_t end = text.find('"', start);
        text.replace(start, end - start, "<TIMESTAMP>");
    }
    return text;
}

// The digest result lines at the head of a package's golden summary, the totals line included.
std::string summary_digest_lines(const std::string& package) {
    const std::string summary =
        read_file(source_path("cli/testdata/golden/" + package + ".summary"));
    const std::string totals = " asset hashes verified\n";
    const std::size_t end = summary.find(totals);
    return end == std::string::npos ? "" : summary.substr(0, end + totals.size());
}

struct Package {
    std::string name;
    std::string path;
    int text_status;
};

const std::vector<Package> kPackages = {
    // The sample's CPL names an image track file that the package does not hold.
    {"sample-imp", "examples/sample-imp", 1},
    {"parse-findings", "cli/testdata/packages/parse-findings", 1},
};

TEST(GoldenE2e, EveryFormatOfBothPackages) {
    for (const auto& package : kPackages) {
        for (const std::string format : {"summary", "markdown", "csv", "json"}) {
            const auto result = run_pelvane({"validate", source_path(package.path), "-f", format});
            const int status = format == "json" ? 0 : package.text_status;
            EXPECT_EQ(result.status, status) << package.name << " " << format;
            // CSV and Markdown leave standard output to the document: the digest lines that
            // precede the summary go to standard error.
            const std::string digest_lines =
                format == "csv" || format == "markdown" ? summary_digest_lines(package.name) : "";
            EXPECT_EQ(result.err, digest_lines + (status == 0 ? "" : "Error: Validation failed\n"));
            const std::string golden_path =
                source_path("cli/testdata/golden/" + package.name + "." + format);
            // PELVANE_UPDATE_GOLDEN=1 rewrites the golden files from this build's output; the
            // difference is then reviewed in the commit.
            if (std::getenv("PELVANE_UPDATE_GOLDEN") != nullptr) {
                std::ofstream(golden_path, std::ios::binary) << normalise(result.out);
            }
            EXPECT_EQ(normalise(result.out), read_file(golden_path))
                << package.name << " " << format;
        }
    }
}

// Python's own reading: the document parses, its pretty form is Python's, and the members come
// in the documented order.
TEST(GoldenE2e, JsonReadsBackInPythonWithTheDocumentedKeyOrder) {
    const auto result = run_pelvane(
        {"validate", source_path("cli/testdata/packages/parse-findings"), "-f", "json"});
    ASSERT_EQ(result.status, 0);
    const auto file = std::filesystem::temp_directory_path() /
                      ("pelvane-json-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << result.out;
    const std::string script =
        "import json,sys\n"
        "text=open(sys.argv[1],encoding='utf-8').read()\n"
        "doc=json.loads(text)\n"
        "assert json.dumps(doc,indent=2,ensure_ascii=False)+'\\n'==text,'pretty form'\n"
        "v=doc['validation']; f=v['errors'][0]\n"
        "for keys in (doc,doc['package'],v,f,f['location']): print(','.join(keys))\n";
    const auto script_file = file.string() + ".py";
    std::ofstream(script_file) << script;
    std::string output;
    FILE* pipe = ::popen(("python3 " + script_file + " " + file.string() + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::filesystem::remove(file);
    std::filesystem::remove(script_file);
    EXPECT_EQ(output,
              "package,validation\n"
              "rootPath,volumeIndex,assetMap,packingLists,compositionPlaylists,outputProfileLists,"
              "sidecarCompositionMaps,assetPaths\n"
              "critical,errors,warnings,info,is_playable,is_compliant,profile,timestamp\n"
              "severity,category,source,location,code,message,suggestion,context\n"
              "file,cpl_id,segment,sequence_id,resource_id,timecode,line,path\n");
}

}  // namespace
}  // namespace pelvane::cli
