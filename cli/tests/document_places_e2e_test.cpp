// `pelvane validate` reads every document where the asset map puts it, the same from a folder
// and from S3 (moto on loopback): documents in subfolders, documents moved away from their chunk
// paths, chunk paths that name folders, packages below a folder without an asset map, and a
// package nested in another.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tests/folder_and_store.hpp"
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli::document_places_test {
namespace {

using nlohmann::json;
using testing::codes_of;
using ::testing::HasSubstr;
using testing::seed_of;
using testing::set_path;
namespace fs = std::filesystem;

const std::string kCpl = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";
const std::string kPkl = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
const std::string kVideo = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
const std::string kOpl = "OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml";

void move_to(const fs::path& dir, const std::string& name, const std::string& to) {
    fs::create_directories((dir / to).parent_path());
    fs::rename(dir / name, dir / to);
}

struct Place {
    std::string name;
    std::string source;  // a package copied whole
    std::function<void(const fs::path&)> edit;
    bool compliant;
    std::set<std::string> codes;  // findings each run must hold
    // The storages give their own reason texts (a read failure): compare codes, not messages.
    bool codes_only = false;
};

const std::vector<Place> kPlaces = {
    {"cpl-in-sub",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kCpl, "sub/" + kCpl);
         set_path(d, kCpl, "sub/" + kCpl);
     },
     true,
     {}},
    {"pkl-in-sub",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kPkl, "deep/er/" + kPkl);
         set_path(d, kPkl, "deep/er/" + kPkl);
     },
     true,
     {}},
    {"opl-in-sub",
     "cli/testdata/packages/meridian-without-essence",
     [](const fs::path& d) {
         move_to(d, kOpl, "opl/" + kOpl);
         set_path(d, kOpl, "opl/" + kOpl);
     },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"}},
    // The packing list is not at its chunk path; a copy of it lies in a subfolder.
    {"pkl-moved-copy-left",
     "examples/ht-imp",
     [](const fs::path& d) {
         fs::create_directories(d / "sub");
         fs::copy_file(d / kPkl, d / "sub" / kPkl);
         move_to(d, kPkl, "old/" + kPkl);
     },
     false,
     {"PELVANE:Package/XmlReadError"}},
    {"broken-volindex-in-sub",
     "examples/ht-imp",
     [](const fs::path& d) {
         fs::create_directories(d / "old");
         testing::write_file(d / "old" / "VOLINDEX.xml", "<VolumeIndex><Index>");
     },
     true,
     {"ST429-9:2014:7/VolindexMissing"}},
    {"path-ends-in-slash",
     "examples/ht-imp",
     [](const fs::path& d) { set_path(d, kVideo, kVideo + "/"); },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"}},
    {"path-ends-in-dot",
     "examples/ht-imp",
     [](const fs::path& d) { set_path(d, kVideo, kVideo + "/."); },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"}},
    {"path-starts-with-dot",
     "examples/ht-imp",
     [](const fs::path& d) { set_path(d, kVideo, "./" + kVideo); },
     true,
     {}},
    {"path-holds-double-slash",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kVideo, "v/" + kVideo);
         set_path(d, kVideo, "v//" + kVideo);
     },
     true,
     {}},
    {"path-names-a-directory",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kVideo, "v/" + kVideo);
         set_path(d, kVideo, "v");
     },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"}},
    {"path-ends-in-slash-names-a-directory",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kVideo, "v/" + kVideo);
         set_path(d, kVideo, "v/");
     },
     false,
     {"ST2067-2:2020:8.3/FileNotFound"}},
    // The composition's chunk path names a directory; without the packing list nothing declares
    // it, and a document that is not there is left to the file checks.
    {"cpl-names-a-directory",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kCpl, "cpldir.xml/" + kCpl);
         set_path(d, kCpl, "cpldir.xml");
     },
     false,
     {"PELVANE:Package/XmlReadError"}},
    {"cpl-names-a-directory-no-pkl",
     "examples/ht-imp",
     [](const fs::path& d) {
         move_to(d, kCpl, "cpldir.xml/" + kCpl);
         set_path(d, kCpl, "cpldir.xml");
         fs::remove(d / kPkl);
     },
     false,
     {"PELVANE:Package/XmlReadError"}},
    {"nested-package",
     "examples/ht-imp",
     [](const fs::path& d) {
         fs::copy(testing::source_path("examples/sample-imp"), d / "A-nested");
     },
     true,
     {}},
    {"cpl-not-utf8",
     "examples/ht-imp",
     [](const fs::path& d) {
         testing::write_file(d / kCpl, testing::read_file(d / kCpl) + "<!-- \xff -->");
     },
     false,
     {"PELVANE:Package/XmlReadError"},
     true},
};

// The report's findings located as the S3 run's, with the count of output profile lists read.
json findings_and_opls_of(const testing::RunResult& run, const std::string& local_root,
                          const std::string& location) {
    json report = testing::report_at(run, local_root, location);
    if (report.is_discarded()) return json();
    if (!report.contains("validation")) return report;  // the report alone
    report["validation"].erase("timestamp");
    report["validation"]["outputProfileLists"] = report["package"]["outputProfileLists"].size();
    return report["validation"];
}

// Each finding's code, severity and file: what must match where the storages' reasons differ.
std::multiset<std::string> without_messages(const json& findings) {
    std::multiset<std::string> out;
    for (const char* list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : findings.value(list, json::array())) {
            const json& file = finding["location"]["file"];
            out.insert(finding.value("code", "") + " " + finding.value("severity", "") + " " +
                       (file.is_string() ? file.get<std::string>() : std::string("-")));
        }
    }
    return out;
}

class DocumentPlacesE2e : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

// Each place its own ctest entry and its own store, seeded with its package alone.
class DocumentPlaceCases : public DocumentPlacesE2e, public ::testing::WithParamInterface<Place> {};

TEST_P(DocumentPlaceCases, EveryDocumentIsReadWhereTheAssetMapPutsItOnBothStorages) {
    const Place& place = GetParam();
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    fs::copy(testing::source_path(place.source), root / place.name);
    place.edit(root / place.name);
    // Beside it, its copy under a name that starts with its own, as places named alike lie side
    // by side in one bucket: nothing outside the package's folder is taken for part of it.
    json objects = seed_of(root, "d");
    for (auto& object : seed_of(root / place.name, "d/" + place.name + "-twin"))
        objects.push_back(std::move(object));
    storage::testing::MotoServer moto(json{{"buckets", {{"media", objects}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    const std::string local = (root / place.name).string();
    const std::string location = "s3://media/d/" + place.name;
    for (const bool digests : {true, false}) {
        const std::string label = place.name + (digests ? "" : " --skip-hashes");
        std::vector<std::string> args = {"validate", local, "-f", "json"};
        if (!digests) args.push_back("--skip-hashes");
        const json expected =
            findings_and_opls_of(testing::run_pelvane(args, options), local, location);
        args[1] = location;
        const json found = findings_and_opls_of(testing::run_pelvane(args, options), "", location);
        ASSERT_TRUE(found.contains("is_compliant")) << label << found.dump(2).substr(0, 2000);
        EXPECT_EQ(found["is_compliant"], place.compliant) << label << found.dump(2);
        EXPECT_EQ(expected["is_compliant"], place.compliant) << label << expected.dump(2);
        if (place.codes_only) {
            EXPECT_EQ(without_messages(found), without_messages(expected)) << label;
        } else {
            EXPECT_EQ(found, expected) << label;
        }
        const auto codes = codes_of(found);
        for (const auto& code : place.codes) EXPECT_TRUE(codes.contains(code)) << label << code;
        if (place.name == "opl-in-sub") {
            EXPECT_EQ(found["outputProfileLists"], 1) << label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DocumentPlaceCases, ::testing::ValuesIn(kPlaces),
                         testing::CaseName());

// A local path that names the asset map stands for its folder, as an S3 location does.
TEST_F(DocumentPlacesE2e, ALocalPathNamingTheAssetMapStandsForItsFolder) {
    const auto place = std::find_if(kPlaces.begin(), kPlaces.end(),
                                    [](const Place& p) { return p.name == "cpl-in-sub"; });
    ASSERT_NE(place, kPlaces.end());
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    fs::copy(testing::source_path(place->source), root / place->name);
    place->edit(root / place->name);
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : storage::testing::isolated_env(home.path()).vars)
        options.env.emplace_back(name, value);
    const std::string local = (root / place->name).string();
    const auto by_folder = testing::run_pelvane({"validate", local, "-f", "json"}, options);
    const auto by_asset_map =
        testing::run_pelvane({"validate", local + "/ASSETMAP.xml", "-f", "json"}, options);
    EXPECT_EQ(findings_and_opls_of(by_asset_map, "", ""), findings_and_opls_of(by_folder, "", ""));
    const auto summary = testing::run_pelvane({"validate", local + "/ASSETMAP.xml"}, options);
    EXPECT_EQ(summary.status, 0) << summary.out << summary.err;
}

// A folder without an asset map is no package, whatever lies below it, in either key order; the
// message names the packages below, from a folder as from S3.
TEST_F(DocumentPlacesE2e, AFolderWithoutAnAssetMapFailsOnBothStoragesNamingThePackagesBelow) {
    struct Layout {
        std::string name;
        std::vector<std::pair<std::string, bool>> packages;  // subfolder, damaged
        std::string below;
    };
    const std::vector<Layout> layouts = {
        {"one", {{"sub", false}}, "s3://media/f/one/sub/"},
        {"ok-first",
         {{"a-ok", false}, {"b-bad", true}},
         "s3://media/f/ok-first/a-ok/, s3://media/f/ok-first/b-bad/"},
        {"bad-first",
         {{"a-bad", true}, {"b-ok", false}},
         "s3://media/f/bad-first/a-bad/, s3://media/f/bad-first/b-ok/"},
        {"three",
         {{"x", false}, {"y", true}, {"z/deeper", false}},
         "s3://media/f/three/x/, s3://media/f/three/y/, s3://media/f/three/z/deeper/"},
        {"three-swapped",
         {{"x", true}, {"y", false}, {"z/deeper", true}},
         "s3://media/f/three-swapped/x/, s3://media/f/three-swapped/y/, "
         "s3://media/f/three-swapped/z/deeper/"},
    };
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    for (const auto& layout : layouts) {
        fs::create_directories(root / layout.name);
        testing::write_file(root / layout.name / "readme.txt", "not a package");
        for (const auto& [sub, damaged] : layout.packages) {
            const fs::path dir = root / layout.name / sub;
            fs::create_directories(dir.parent_path());
            fs::copy(testing::source_path("examples/ht-imp"), dir);
            if (damaged)
                fs::resize_file(dir / "AUDIO_b285d8f3-0294-4207-8ea8-4f0b72314213.mxf", 10);
        }
    }
    storage::testing::MotoServer moto(json{{"buckets", {{"media", seed_of(root, "f")}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    for (const auto& layout : layouts) {
        const std::string local = (root / layout.name).string();
        const std::string location = "s3://media/f/" + layout.name;
        const std::string missing = "Missing required file: ASSETMAP.xml";
        for (const std::string& input : {local, location}) {
            // The same note from a folder, naming the folders by their paths.
            std::string below = layout.below;
            for (auto at = below.find(location); at != std::string::npos;
                 at = below.find(location, at + input.size()))
                below.replace(at, location.size(), input);
            const std::string message = missing + "; packages below " + input + "/: " + below;
            const auto summary = testing::run_pelvane({"validate", input}, options);
            EXPECT_EQ(summary.status, 1) << input;
            EXPECT_THAT(summary.out, HasSubstr(message + "\n")) << input << summary.out;
            EXPECT_THAT(summary.out, HasSubstr("failed")) << input;

            const auto report = testing::run_pelvane({"validate", input, "-f", "json"}, options);
            EXPECT_EQ(report.status, 0) << input;
            const json found = findings_and_opls_of(report, "", "");
            ASSERT_EQ(found["critical"].size(), 1u) << input << report.out;
            EXPECT_EQ(found["critical"][0]["code"], "PELVANE:Package/ParseError");
            EXPECT_EQ(found["critical"][0]["message"], "Failed to parse IMF package: " + message);
            EXPECT_EQ(found["is_playable"], false);
        }
    }
}

// Only what the package declares is asked of the store: an unrelated XML object under the
// prefix, at any depth, is never requested.
TEST_F(DocumentPlacesE2e, UndeclaredObjectsUnderThePrefixAreNeverRequested) {
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    fs::copy(testing::source_path("examples/ht-imp"), root / "pkg");
    fs::create_directories(root / "pkg" / "archive" / "old");
    testing::write_file(root / "pkg" / "archive" / "old" / "big.xml",
                        "<Big>" + std::string(2 << 20, 'x') + "</Big>");
    testing::write_file(root / "pkg" / "notes.xml", "<Notes/>");
    const std::string log = (root / "requests.log").string();
    json seed{{"buckets", {{"media", seed_of(root / "pkg", "g/pkg")}}}, {"request_log", log}};
    storage::testing::MotoServer moto(seed);
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    const auto run = testing::run_pelvane({"validate", "s3://media/g/pkg"}, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::size_t gets = 0;
    std::size_t asset_map_gets = 0;
    std::istringstream lines(testing::read_file(log));
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("GET ")) continue;
        ++gets;
        EXPECT_THAT(line, ::testing::Not(HasSubstr("big.xml"))) << line;
        EXPECT_THAT(line, ::testing::Not(HasSubstr("notes.xml"))) << line;
        if (line.find("ASSETMAP.xml") != std::string::npos) ++asset_map_gets;
    }
    EXPECT_EQ(asset_map_gets, 1u);
    EXPECT_GT(gets, 4u);  // the listing, the documents, the track files
}

}  // namespace
}  // namespace pelvane::cli::document_places_test
