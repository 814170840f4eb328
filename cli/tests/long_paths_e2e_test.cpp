// What a name means does not depend on where the package lies: chunk paths at and past the
// longest a path may be, in a folder whose own path is long, read alike from the folder and
// from S3 (moto on loopback); and a package far below a folder without an asset map is named
// from both, however deep it lies.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tests/folder_and_store.hpp"
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/long_path_test_support.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli::long_paths_test {
namespace {

using nlohmann::json;
using storage::testing::components_of;
using storage::testing::empty_folder;
using storage::testing::link_below;
using storage::testing::write_below;
using testing::codes_of;
using testing::findings_of;
using testing::set_path;
namespace fs = std::filesystem;

// A temporary folder whose own path is long (about 1,300 bytes), emptied however deep its
// contents go.
class LongFolder {
  public:
    LongFolder() {
        fs::path path = fs::canonical(base_.path());
        for (int i = 0; i < 6; ++i) path /= std::string(200, static_cast<char>('a' + i));
        fs::create_directories(path);
        path_ = path;
    }
    ~LongFolder() { empty_folder(base_.path()); }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    storage::testing::TempDir base_;
    fs::path path_;
};

// A chunk path of exactly `bytes` bytes ending in `/name`, its folders of at most 255 bytes.
std::string chunk_of(std::size_t bytes, const std::string& name) {
    std::size_t left = bytes - name.size();  // each folder takes its name and a "/"
    std::string path;
    char letter = 'p';
    while (left > 0) {
        std::size_t length = std::min<std::size_t>(255, left - 1);
        if (left - (length + 1) == 1) --length;  // no folder of an empty name after this one
        path += std::string(length, letter) + "/";
        left -= length + 1;
        letter = letter == 'z' ? 'p' : static_cast<char>(letter + 1);
    }
    return path + name;
}

// The same path as written with "./" and "//" that name nothing: longer, the same file.
std::string padded(const std::string& chunk) {
    std::string written = "./" + chunk;
    const auto slash = written.find('/', 2);
    return written.replace(slash, 1, "/.//");
}

const std::string kHt = "examples/ht-imp";
const std::string kMeridian = "cli/testdata/packages/meridian-without-essence";
const std::string kCpl = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";
const std::string kPkl = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
const std::string kVideo = "VIDEO_6ed567b7-c030-46d6-9c1c-0f09bab4b962.mxf";
const std::string kOpl = "OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml";

struct Case {
    std::string name;
    std::string package;  // the source folder
    std::string file;     // the file of the package moved to `chunk`
    std::string chunk;    // its chunk path as the asset map writes it
    bool compliant;
    std::set<std::string> codes;   // findings both runs hold
    std::set<std::string> absent;  // findings neither run holds
    // Where set, the file lies at this path of the folder and `chunk` is an absolute link to it:
    // read through, and named from the folder by the file's own path, so only the codes of the
    // two runs are compared.
    std::string linked_from = {};
};

const std::set<std::string> kNotRead = {"PELVANE:Package/XmlReadError",
                                        "ST2067-2:2020:8.3/FileNotFound",
                                        "ST2067-2:2020:7/UnresolvedUuid", "IMF:General/IoError"};

const std::vector<Case> kCases = {
    {"cpl-4094", kHt, kCpl, chunk_of(4094, kCpl), true, {}, kNotRead},
    {"cpl-4095", kHt, kCpl, chunk_of(4095, kCpl), true, {}, kNotRead},
    {"cpl-4095-padded", kHt, kCpl, padded(chunk_of(4095, kCpl)), true, {}, kNotRead},
    {"cpl-4096",
     kHt,
     kCpl,
     chunk_of(4096, kCpl),
     false,
     {"PELVANE:Package/XmlReadError"},
     {"PELVANE:Package/PathTraversal"}},
    {"pkl-4095", kHt, kPkl, chunk_of(4095, kPkl), true, {}, kNotRead},
    {"track-4095", kHt, kVideo, chunk_of(4095, kVideo), true, {}, kNotRead},
    {"track-4095-padded", kHt, kVideo, padded(chunk_of(4095, kVideo)), true, {}, kNotRead},
    {"track-4095-absolute-link",
     kHt,
     kVideo,
     chunk_of(4095, kVideo),
     true,
     {},
     kNotRead,
     "media/" + kVideo},
    {"track-4096",
     kHt,
     kVideo,
     chunk_of(4096, kVideo),
     false,
     {"ST2067-2:2020:8.3/FileNotFound"},
     {"PELVANE:Package/PathTraversal", "PELVANE:Package/XmlReadError"}},
    // A package of documents without its track files: never compliant, its OPL read all the same.
    {"opl-4095",
     kMeridian,
     kOpl,
     chunk_of(4095, kOpl),
     false,
     {},
     {"PELVANE:Package/XmlReadError"}},
};

class LongPathsE2e : public ::testing::Test {
  protected:
    void SetUp() override { alarm(600); }
    void TearDown() override { alarm(0); }
};

TEST_F(LongPathsE2e, ChunkPathsNearTheLimitReadAlikeInALongFolderAndOnS3) {
    LongFolder folder;
    json objects = json::array();
    for (const auto& item : kCases) {
        const fs::path dir = folder.path() / item.name;
        fs::copy(testing::source_path(item.package), dir);
        const std::string source = testing::source_path(item.package + "/" + item.file);
        if (item.linked_from.empty()) {
            ASSERT_TRUE(write_below(dir, item.chunk, testing::read_file(source))) << item.name;
        } else {
            ASSERT_TRUE(write_below(dir, item.linked_from, testing::read_file(source)));
            ASSERT_TRUE(link_below(dir, item.chunk, (dir / item.linked_from).string()));
        }
        fs::remove(dir / item.file);
        set_path(dir, item.file, item.chunk);
        const std::string prefix = "l/" + item.name + "/";
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_regular_file())
                objects.push_back({{"key", prefix + entry.path().filename().string()},
                                   {"body_file", entry.path().string()}});
        }
        std::string key = prefix;
        for (const auto& component : components_of(item.chunk)) key += component + "/";
        key.pop_back();
        objects.push_back({{"key", key}, {"body_file", source}});
    }
    storage::testing::MotoServer moto(json{{"buckets", {{"media", objects}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    // Every run is independent of the others: all run at once, and are checked afterwards.
    struct Runs {
        testing::RunResult folder, s3;
    };
    std::vector<Runs> runs(kCases.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < kCases.size(); ++i) {
            threads.emplace_back([&, i] {
                const auto& item = kCases[i];
                runs[i].folder = testing::run_pelvane(
                    {"validate", (folder.path() / item.name).string(), "-f", "json"}, options);
                runs[i].s3 = testing::run_pelvane(
                    {"validate", "s3://media/l/" + item.name, "-f", "json"}, options);
            });
        }
    }
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const auto& item = kCases[i];
        const std::string location = "s3://media/l/" + item.name;
        const json from_folder =
            findings_of(runs[i].folder, (folder.path() / item.name).string(), location);
        const json from_s3 = findings_of(runs[i].s3, "", location);
        ASSERT_TRUE(from_folder.contains("is_compliant")) << item.name << runs[i].folder.err;
        ASSERT_TRUE(from_s3.contains("is_compliant")) << item.name << runs[i].s3.err;
        const auto folder_codes = codes_of(from_folder);
        const auto s3_codes = codes_of(from_s3);
        // The paths run to thousands of bytes: a failure names the codes, not the reports.
        EXPECT_EQ(from_folder["is_compliant"], item.compliant)
            << item.name << ": " << ::testing::PrintToString(folder_codes);
        for (const auto& code : item.codes) {
            EXPECT_TRUE(folder_codes.contains(code)) << item.name << " " << code;
            EXPECT_TRUE(s3_codes.contains(code)) << item.name << " S3 " << code;
        }
        for (const auto& code : item.absent) {
            EXPECT_FALSE(folder_codes.contains(code)) << item.name << " " << code;
            EXPECT_FALSE(s3_codes.contains(code)) << item.name << " S3 " << code;
        }
        if (!item.linked_from.empty()) {
            EXPECT_EQ(s3_codes, folder_codes) << item.name;
            continue;
        }
        EXPECT_TRUE(from_s3 == from_folder)
            << item.name << ": folder " << ::testing::PrintToString(folder_codes) << ", S3 "
            << ::testing::PrintToString(s3_codes);
    }
}

// A folder without an asset map, with one 2,100 folders below it (a path longer than a path may
// be): the note names it from the folder as from S3, under the usual limit of open files.
TEST_F(LongPathsE2e, APackageFarBelowAFolderIsNamedFromAFolderAndFromS3) {
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path()) / "top";
    fs::create_directories(root);
    testing::write_file(root / "notes.txt", "no package here");
    std::string below;
    for (int i = 0; i < 2100; ++i) below += "d/";
    const std::string asset_map = testing::read_file(testing::source_path(kHt + "/ASSETMAP.xml"));
    ASSERT_TRUE(write_below(root, below + "ASSETMAP.xml", asset_map));
    const std::string body = packages.write("ASSETMAP.xml", asset_map);
    storage::testing::MotoServer moto(
        json{{"buckets",
              {{"media",
                {{{"key", "b/notes.txt"}, {"body", "no package here"}},
                 {{"key", "b/" + below + "ASSETMAP.xml"}, {"body_file", body}}}}}}});
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    // The run inherits this limit: one descriptor per level would pass it.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    for (const std::string& location : {root.string(), std::string("s3://media/b")}) {
        const std::string message = "Missing required file: ASSETMAP.xml; packages below " +
                                    location + "/: " + location + "/" + below;
        const auto summary = testing::run_pelvane({"validate", location}, options);
        EXPECT_EQ(summary.status, 1) << location;
        EXPECT_TRUE(summary.out.find(message + "\n") != std::string::npos)
            << location << ": " << summary.out.substr(0, 300);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    empty_folder(packages.path());
}

}  // namespace
}  // namespace pelvane::cli::long_paths_test
