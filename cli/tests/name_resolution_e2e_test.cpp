// Every name of a package resolves the same way from a folder and from S3 (moto on loopback):
// symbolic links, folders named like the asset map or the volume index, names too long for a
// file, two asset maps differing in letter case, a location naming the asset map, unreadable
// documents, and the packages below a folder without an asset map.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tests/folder_and_store.hpp"
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli::name_resolution_test {
namespace {

using nlohmann::json;
using testing::codes_of;
using testing::findings_of;
using ::testing::HasSubstr;
using testing::seed_of;
using testing::set_path;
namespace fs = std::filesystem;

const std::string kCpl = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";
const std::string kVideo = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
const std::string kVideoId = "6ed567b7-c030-46d6-9c1c-0f09bab4b962";

// Moves `name` to `to` and leaves a symbolic link to it in its place.
void link_to_moved(const fs::path& dir, const std::string& name, const std::string& to) {
    fs::create_directories((dir / to).parent_path());
    fs::rename(dir / name, dir / to);
    fs::create_symlink(to, dir / name);
}

// Moves `name` into a folder of the same name.
void fold(const fs::path& dir, const std::string& name) {
    fs::rename(dir / name, dir / "moved");
    fs::create_directories(dir / name);
    fs::rename(dir / "moved", dir / name / name);
}

const std::string kVolumeIndex =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VolumeIndex xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"><Index>1</Index>"
    "</VolumeIndex>\n";

const std::string kLongComponent = std::string(300, 'n') + ".mxf";
std::string long_path() {
    std::string path;
    while (path.size() < 4200) path += "folder0123/";
    return path + kVideo;
}

struct Case {
    std::string name;
    std::function<void(const fs::path&)> edit;
    bool compliant;
    std::set<std::string> codes;   // findings both runs hold
    std::set<std::string> absent;  // findings neither run holds
    std::string message;           // text some finding of both runs holds
    // Where the storages differ by nature (a link out of the package has no object on S3; a
    // listed object is no missing file to the manifest): the codes the S3 run holds instead of
    // `codes`, and no comparison of the two.
    std::set<std::string> s3_codes = {};
    // Objects put on S3 beside the folder's (key under the package, file of the source), and
    // keys among them whose reads answer 404.
    std::vector<std::pair<std::string, std::string>> s3_extra = {};
    std::set<std::string> gone_on_get = {};
    // A link inside the package is read as the file it leads to, and named so from a folder:
    // that file's folder, dropped before the runs are compared.
    std::string link_target_folder = {};
};

const std::set<std::string> kWrongReasons = {"PELVANE:Package/PathTraversal",
                                             "ST2067-2:2020:7/UnresolvedUuid",
                                             "IMF:General/IoError", "FILE-HASH-ERROR"};

const std::vector<Case> kCases = {
    {"cpl-link-inside",
     [](const fs::path& d) { link_to_moved(d, kCpl, "docs/" + kCpl); },
     true,
     {},
     kWrongReasons,
     "",
     {},
     {},
     {},
     "docs/"},
    {"track-link-inside",
     [](const fs::path& d) { link_to_moved(d, kVideo, "media/" + kVideo); },
     true,
     {},
     kWrongReasons,
     "",
     {},
     {},
     {},
     "media/"},
    {"track-link-outside",
     [](const fs::path& d) {
         fs::create_directories(d.parent_path() / "outside");
         fs::rename(d / kVideo, d.parent_path() / "outside" / kVideo);
         fs::create_symlink(d.parent_path() / "outside" / kVideo, d / kVideo);
     },
     false,
     {"PELVANE:Package/PathTraversal"},
     {"ST2067-2:2020:7/UnresolvedUuid", "FILE-HASH-ERROR"},
     "",
     {"ST2067-2:2020:8.3/FileNotFound"}},
    {"dotdot-chunk-path",
     [](const fs::path& d) { set_path(d, kVideo, "../" + kVideo); },
     false,
     {"PELVANE:Package/PathTraversal"},
     {"ST2067-2:2020:7/UnresolvedUuid", "FILE-HASH-ERROR", "ST2067-2:2020:8.3/FileNotFound"},
     "escapes the package root directory"},
    {"track-dangling-link",
     [](const fs::path& d) {
         fs::remove(d / kVideo);
         fs::create_symlink("nowhere.mxf", d / kVideo);
     },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"},
     kWrongReasons,
     "Missing file for asset " + kVideoId},
    {"track-link-loop",
     [](const fs::path& d) {
         fs::remove(d / kVideo);
         fs::create_symlink(kVideo, d / kVideo);
     },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"},
     kWrongReasons,
     "Missing file for asset " + kVideoId},
    {"cpl-dangling-link",
     [](const fs::path& d) {
         fs::remove(d / kCpl);
         fs::create_symlink("nowhere.xml", d / kCpl);
     },
     false,
     {"PELVANE:Package/XmlReadError"},
     kWrongReasons,
     "could not be read: file not found"},
    {"assetmap-link-inside",
     [](const fs::path& d) { link_to_moved(d, "ASSETMAP.xml", "meta/ASSETMAP.xml"); },
     true,
     {},
     {"PELVANE:Package/ParseError"},
     ""},
    {"volindex-link-inside",
     [](const fs::path& d) {
         fs::create_directories(d / "meta");
         testing::write_file(d / "meta" / "VOLINDEX.xml", kVolumeIndex);
         fs::create_symlink("meta/VOLINDEX.xml", d / "VOLINDEX.xml");
     },
     true,
     {},
     {"ST429-9:2014:7/VolindexMissing", "PELVANE:Package/XmlReadError"},
     ""},
    {"assetmap-folder",
     [](const fs::path& d) { fold(d, "ASSETMAP.xml"); },
     false,
     {"PELVANE:Package/ParseError"},
     {},
     "ASSETMAP.xml could not be read: not a regular file"},
    {"volindex-folder",
     [](const fs::path& d) {
         fs::create_directories(d / "VOLINDEX.xml");
         testing::write_file(d / "VOLINDEX.xml" / "VOLINDEX.xml", kVolumeIndex);
     },
     true,
     {"PELVANE:Package/XmlReadError"},
     {},
     "VOLINDEX.xml could not be read: not a regular file; single-volume package assumed"},
    {"component-of-300-bytes",
     [](const fs::path& d) { set_path(d, kVideo, kLongComponent); },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"},
     kWrongReasons,
     "Missing file for asset " + kVideoId,
     {},
     // On S3 such a key can exist: it is still no file of the package.
     {{kLongComponent, "examples/ht-imp/" + kVideo}}},
    {"chunk-path-of-4200-bytes",
     [](const fs::path& d) { set_path(d, kVideo, long_path()); },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"},
     kWrongReasons,
     "Missing file for asset " + kVideoId},
    {"cpl-not-utf8",
     [](const fs::path& d) {
         testing::write_file(d / kCpl, testing::read_file(d / kCpl) + "<!-- \xff -->");
     },
     false,
     {"PELVANE:Package/XmlReadError"},
     {},
     "could not be read: backend error: non-UTF-8 contents: "},
    // Locally the composition is gone; on S3 it is listed and gone when read.
    {"cpl-gone",
     [](const fs::path& d) { fs::remove(d / kCpl); },
     false,
     {"PELVANE:Package/XmlReadError"},
     {},
     "could not be read: file not found",
     {"PELVANE:Package/XmlReadError"},
     {{kCpl, "examples/ht-imp/" + kCpl}},
     {kCpl}},
    // ASSETMAP.XML is first in byte order and read; the broken ASSETMAP.xml is not the asset map.
    {"two-asset-maps",
     [](const fs::path& d) {
         fs::copy_file(d / "ASSETMAP.xml", d / "ASSETMAP.XML");
         fs::resize_file(d / "ASSETMAP.xml", 100);
     },
     true,
     {"PELVANE:Package/UnlistedEssence"},
     {},
     "File 'ASSETMAP.xml' is present in the package directory but not listed in the AssetMap"},
};

bool holds_message(const json& findings, const std::string& text) {
    for (const char* list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : findings.value(list, json::array())) {
            if (finding.value("message", "").find(text) != std::string::npos) return true;
        }
    }
    return false;
}

class NameResolutionE2e : public ::testing::Test {
  protected:
    void SetUp() override { alarm(600); }
    void TearDown() override { alarm(0); }
};

void PrintTo(const Case& item, std::ostream* out) {
    *out << item.name;
}

// Each case its own ctest entry and its own store, seeded with its package alone.
class NameResolutionCases : public NameResolutionE2e, public ::testing::WithParamInterface<Case> {};

TEST_P(NameResolutionCases, EveryNameResolvesAlikeFromAFolderAndFromS3) {
    const Case& item = GetParam();
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    const fs::path dir = root / item.name / "pkg";
    fs::create_directories(dir.parent_path());
    fs::copy(testing::source_path("examples/ht-imp"), dir);
    item.edit(dir);
    const std::string prefix = "n/" + item.name;
    json objects = seed_of(dir, prefix);
    std::vector<std::string> gone;
    for (const auto& [key, source] : item.s3_extra)
        objects.push_back(
            {{"key", prefix + "/" + key}, {"body_file", testing::source_path(source)}});
    for (const auto& key : item.gone_on_get) gone.push_back("media/" + prefix + "/" + key);
    storage::testing::MotoServer moto(
        json{{"buckets", {{"media", objects}}}, {"gone_on_get", gone}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    const std::string local = dir.string();
    const std::string location = "s3://media/" + prefix;
    for (const bool digests : {true, false}) {
        const std::string label = item.name + (digests ? "" : " --skip-hashes");
        std::vector<std::string> args = {"validate", local, "-f", "json"};
        if (!digests) args.push_back("--skip-hashes");
        auto folder_run = testing::run_pelvane(args, options);
        if (!item.link_target_folder.empty()) {
            const std::string target = local + "/" + item.link_target_folder;
            for (auto at = folder_run.out.find(target); at != std::string::npos;
                 at = folder_run.out.find(target, at))
                folder_run.out.replace(at, target.size(), local + "/");
        }
        const json from_folder = findings_of(folder_run, local, location);
        args[1] = location;
        const json from_s3 = findings_of(testing::run_pelvane(args, options), "", location);
        ASSERT_TRUE(from_s3.contains("is_compliant")) << label << from_s3.dump(2);
        ASSERT_TRUE(from_folder.contains("is_compliant")) << label << from_folder.dump(2);
        EXPECT_EQ(from_folder["is_compliant"], item.compliant) << label << from_folder.dump(2);
        const auto folder_codes = codes_of(from_folder);
        const auto s3_codes = codes_of(from_s3);
        for (const auto& code : item.codes)
            EXPECT_TRUE(folder_codes.contains(code)) << label << " " << code;
        for (const auto& code : item.absent) {
            EXPECT_FALSE(folder_codes.contains(code)) << label << " " << code;
            EXPECT_FALSE(s3_codes.contains(code)) << label << " S3 " << code;
        }
        if (!item.message.empty()) {
            EXPECT_TRUE(holds_message(from_folder, item.message)) << label << from_folder.dump(2);
            if (item.codes == item.s3_codes || item.s3_codes.empty()) {
                EXPECT_TRUE(holds_message(from_s3, item.message)) << label << from_s3.dump(2);
            }
        }
        if (!item.s3_codes.empty()) {
            for (const auto& code : item.s3_codes)
                EXPECT_TRUE(s3_codes.contains(code)) << label << " S3 " << code;
            continue;
        }
        EXPECT_EQ(from_s3, from_folder) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NameResolutionCases, ::testing::ValuesIn(kCases),
                         testing::CaseName());

// A location naming the asset map names an existing one, byte for byte, or a folder of that
// name; in the wrong case it names nothing, from a folder and from S3 alike.
TEST_F(NameResolutionE2e, ALocationNamingTheAssetMapNamesAnExistingOne) {
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    fs::copy(testing::source_path("examples/ht-imp"), root / "pkg");
    fs::create_directories(root / "wrap");
    fs::copy(testing::source_path("examples/ht-imp"), root / "wrap" / "ASSETMAP.xml");
    json objects = json::array();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            objects.push_back({{"key", "l/" + fs::relative(entry.path(), root).string()},
                               {"body_file", entry.path().string()}});
    }
    storage::testing::MotoServer moto(json{{"buckets", {{"media", objects}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    for (const std::string& base : {root.string(), std::string("s3://media/l")}) {
        const bool s3 = base.starts_with("s3://");
        for (const char* named : {"pkg/ASSETMAP.xml", "wrap/ASSETMAP.xml"}) {
            const auto run =
                testing::run_pelvane({"validate", base + "/" + std::string(named)}, options);
            EXPECT_EQ(run.status, 0) << base << " " << named << run.out << run.err;
        }
        const std::string wrong = base + "/pkg/assetmap.xml";
        const auto summary = testing::run_pelvane({"validate", wrong}, options);
        EXPECT_EQ(summary.status, 1) << wrong << summary.out;
        EXPECT_EQ(summary.out, "") << wrong;
        if (s3) {
            EXPECT_EQ(summary.err, "Error: cannot read package at " + wrong +
                                       "\n\nCaused by:\n    file not found\n");
        }
        const auto report = testing::run_pelvane({"validate", wrong, "-f", "json"}, options);
        EXPECT_EQ(report.status, 0) << wrong;
        const json found = json::parse(report.out, nullptr, false);
        ASSERT_TRUE(found.contains("critical")) << report.out;
        ASSERT_EQ(found["critical"].size(), 1u) << report.out;
        EXPECT_EQ(found["critical"][0]["code"], "PARSE-PACKAGE-FAILED");
        EXPECT_FALSE(found.contains("validation"));
    }
}

// A folder without an asset map names the packages below it, with one text from a folder and
// from S3 but for the location, in the summary and in JSON; past ten, the rest are counted.
TEST_F(NameResolutionE2e, APackagesBelowNoteIsGivenFromAFolderAndFromS3) {
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    const std::vector<std::pair<std::string, std::vector<std::string>>> layouts = {
        {"two", {"b-second", "a-first/inner"}},
        {"eleven",
         {"p00", "p01", "p02", "p03", "p04", "p05", "p06", "p07", "p08", "p09", "p10/deep"}},
    };
    json objects = json::array();
    for (const auto& [layout, subs] : layouts) {
        for (const auto& sub : subs) {
            const fs::path dir = root / layout / sub;
            fs::create_directories(dir.parent_path());
            fs::copy(testing::source_path("examples/ht-imp"), dir);
            // A package inside a package is not named: only the outermost are.
            fs::copy(testing::source_path("examples/sample-imp"), dir / "nested");
        }
        testing::write_file(root / layout / "notes.txt", "no package here");
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            objects.push_back({{"key", "b/" + fs::relative(entry.path(), root).string()},
                               {"body_file", entry.path().string()}});
    }
    storage::testing::MotoServer moto(json{{"buckets", {{"media", objects}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    const std::map<std::string, std::string> below = {
        {"two", "{L}/a-first/inner/, {L}/b-second/"},
        {"eleven",
         "{L}/p00/, {L}/p01/, {L}/p02/, {L}/p03/, {L}/p04/, {L}/p05/, {L}/p06/, {L}/p07/, "
         "{L}/p08/, {L}/p09/, ... and 1 more"},
    };
    for (const auto& [layout, subs] : layouts) {
        for (const std::string& base : {root.string(), std::string("s3://media/b")}) {
            const std::string location = base + "/" + layout;
            std::string named = below.at(layout);
            for (auto at = named.find("{L}"); at != std::string::npos; at = named.find("{L}"))
                named.replace(at, 3, location);
            const std::string message =
                "Missing required file: ASSETMAP.xml; packages below " + location + "/: " + named;
            const auto summary = testing::run_pelvane({"validate", location}, options);
            EXPECT_EQ(summary.status, 1) << location;
            EXPECT_THAT(summary.out, HasSubstr(message + "\n")) << location << summary.out;
            const auto report = testing::run_pelvane({"validate", location, "-f", "json"}, options);
            const json found = findings_of(report, "", "");
            ASSERT_EQ(found["critical"].size(), 1u) << location << report.out;
            EXPECT_EQ(found["critical"][0]["message"], "Failed to parse IMF package: " + message);
        }
    }
}

}  // namespace
}  // namespace pelvane::cli::name_resolution_test
