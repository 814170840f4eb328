// The readers of a package's documents: a local folder, and an object-store folder over a
// scripted back end.
#include "core/package/document_reader.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <new>
#include <thread>

#include <fmt/core.h>

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/storage/fs_storage.hpp"
#include "core/storage/long_path_test_support.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::package {
namespace {

using storage::Entry;
using storage::Scheme;
using storage::StorageError;
using storage::StorageUri;
using storage::testing::TempDir;

std::unique_ptr<DocumentReader> local_folder(const std::string& root) {
    storage::FsStorage fs;
    auto entries = fs.list(StorageUri{root, std::nullopt, Scheme::File});
    EXPECT_TRUE(entries);
    return local_documents(root, entries ? std::move(*entries) : std::vector<Entry>{});
}

TEST(LocalDocuments, TheFolderHoldsTheAssetMapAndDocumentsAreReadWhereTheyAre) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()).string();
    dir.write("ASSETMAP.xml", "<AssetMap/>");
    dir.write("sub/ASSETMAP.xml", "<AssetMap/>");
    dir.write("sub/PKL.xml", "<PackingList/>");
    const auto bad = dir.write("bad.xml", "<a>\xFF</a>");
    std::filesystem::create_directory(root + "/dir.xml");
    ASSERT_EQ(mkfifo((root + "/pipe.xml").c_str(), 0644), 0);
    const auto huge = dir.write("huge.xml", "");
    std::filesystem::resize_file(huge, storage::kMaxXmlDocumentBytes + 1);
    std::filesystem::create_symlink(root + "/ASSETMAP.xml", root + "/assetmap.XML");

    const auto documents = local_folder(root);
    EXPECT_EQ(documents->root(), root);
    // Both names of the folder itself, in byte order; the subfolder's asset map is not one.
    EXPECT_EQ(documents->folder_entries("ASSETMAP.xml"),
              (std::vector<std::string>{root + "/ASSETMAP.xml", root + "/assetmap.XML"}));

    const std::vector<std::string> wanted = {root + "/sub/PKL.xml",
                                             bad,
                                             root + "/dir.xml",
                                             root + "/pipe.xml",
                                             huge,
                                             root + "/gone.xml",
                                             root + "/sub/",
                                             root + "/bad.xml/x"};
    XmlFiles files;
    testing::internal::CaptureStderr();
    documents->read(wanted, files);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(files, (XmlFiles{{root + "/sub/PKL.xml", "<PackingList/>"}}));
    EXPECT_EQ(
        files.unreadable,
        (std::map<std::string, std::string>{
            {bad, "backend error: non-UTF-8 contents: " + bad},
            {root + "/dir.xml", "file not found"},  // a chunk path naming a directory
            {root + "/pipe.xml", "not a regular file"},
            {huge,
             "backend error: larger than the 1073741824-byte limit for XML documents: " + huge},
            {root + "/gone.xml", "file not found"},
            {root + "/sub/", "file not found"},
            {root + "/bad.xml/x", "file not found"},
        }));
    // The folder's own entries, as its listing names them: a directory is not a regular file;
    // a link is read through to a regular file inside the folder, under its own name, refused
    // when it leads out of the folder or to something else, and names no file when it leads
    // nowhere.
    TempDir outside;
    const auto elsewhere = outside.write("ASSETMAP.xml", "<AssetMap/>");
    std::filesystem::create_symlink(elsewhere, root + "/out.xml");
    std::filesystem::create_symlink(root + "/pipe.xml", root + "/to-pipe.xml");
    std::filesystem::create_symlink(root + "/nowhere", root + "/dangling.xml");
    std::filesystem::create_symlink(root + "/loop.xml", root + "/loop.xml");
    XmlFiles entries;
    documents->read_entries(
        std::vector<std::string>{root + "/dir.xml", root + "/assetmap.XML", root + "/out.xml",
                                 root + "/to-pipe.xml", root + "/dangling.xml", root + "/loop.xml"},
        entries);
    EXPECT_EQ(entries, (XmlFiles{{root + "/assetmap.XML", "<AssetMap/>"}}));
    EXPECT_EQ(entries.unreadable, (std::map<std::string, std::string>{
                                      {root + "/dir.xml", "not a regular file"},
                                      {root + "/out.xml", "not a regular file"},
                                      {root + "/to-pipe.xml", "not a regular file"},
                                      {root + "/dangling.xml", "file not found"},
                                      {root + "/loop.xml", "file not found"},
                                  }));
    // Only reads that were tried and failed are warned about, in the order asked.
    EXPECT_EQ(warnings, "Warning: failed to read XML file " + bad +
                            ": backend error: non-UTF-8 contents: " + bad +
                            "\nWarning: failed to read XML file " + huge +
                            ": backend error: larger than the 1073741824-byte limit for XML "
                            "documents: " +
                            huge + "\n");
}

// A back end whose contents are given by the test; it records every read.
class ScriptedStorage final : public storage::Storage {
  public:
    std::map<std::string, std::string> objects;  // by key
    std::vector<StorageUri>* reads;

    explicit ScriptedStorage(std::vector<StorageUri>* record) : reads(record) {}
    std::expected<std::vector<Entry>, StorageError> list(const StorageUri&) override {
        return std::vector<Entry>{};
    }
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override {
        reads->push_back(uri);
        auto it = objects.find(uri.path);
        if (it == objects.end()) {
            return std::unexpected(
                StorageError::backend("S3 GetObject " + uri.path + ": service error"));
        }
        return it->second;
    }
};

TEST(ObjectDocuments, OnlyTheDocumentsAskedForAreRequested) {
    ObjectListing listing{
        {"pkg/ASSETMAP.xml", 1},          {"pkg/my pkg/a+b?c#d.xml", 1},
        {"pkg/sub/ASSETMAP.xml", 1},      {"pkg/big.xml", storage::kMaxXmlDocumentBytes + 1},
        {"pkg/archive/unrelated.xml", 1}, {"pkg/broken.xml", 1},
        {"pkg/assetmap.xml", 1}};
    std::vector<StorageUri> reads;
    auto backend = std::make_unique<ScriptedStorage>(&reads);
    backend->objects = {{"pkg/ASSETMAP.xml", "<AssetMap/>"}, {"pkg/my pkg/a+b?c#d.xml", "<odd/>"}};
    const auto documents = object_documents("bucket", "pkg", listing, std::move(backend));
    EXPECT_EQ(documents->object_location(), "s3://bucket/pkg");
    EXPECT_TRUE(documents->root().empty());
    EXPECT_EQ(
        documents->folder_entries("ASSETMAP.xml"),
        (std::vector<std::string>{"s3://bucket/pkg/ASSETMAP.xml", "s3://bucket/pkg/assetmap.xml"}));

    XmlFiles files;
    testing::internal::CaptureStderr();
    documents->read(
        std::vector<std::string>{"s3://bucket/pkg/ASSETMAP.xml", "s3://bucket/pkg/broken.xml",
                                 "s3://bucket/pkg/my pkg/a+b?c#d.xml", "s3://bucket/pkg/big.xml",
                                 "s3://bucket/pkg/gone.xml", "s3://bucket/pkg/ASSETMAP.xml"},
        files);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(files, (XmlFiles{{"s3://bucket/pkg/ASSETMAP.xml", "<AssetMap/>"},
                               {"s3://bucket/pkg/my pkg/a+b?c#d.xml", "<odd/>"}}));
    EXPECT_EQ(files.unreadable.at("s3://bucket/pkg/gone.xml"), "file not found");
    EXPECT_EQ(files.unreadable.at("s3://bucket/pkg/big.xml"),
              "backend error: larger than the 1073741824-byte limit for XML documents: "
              "s3://bucket/pkg/big.xml");
    // Keys reach the store byte for byte; nothing unlisted, too large or asked twice is requested.
    std::vector<std::string> keys;
    for (const auto& read : reads) {
        EXPECT_EQ(read.bucket, "bucket");
        keys.push_back(read.path);
    }
    EXPECT_THAT(keys, ::testing::UnorderedElementsAre("pkg/ASSETMAP.xml", "pkg/my pkg/a+b?c#d.xml",
                                                      "pkg/broken.xml"));
    // Warned about in the order asked, a refusal by size among the failed reads.
    EXPECT_EQ(warnings,
              "Warning: failed to read XML file s3://bucket/pkg/broken.xml: backend error: S3 "
              "GetObject pkg/broken.xml: service error\n"
              "Warning: failed to read XML file s3://bucket/pkg/big.xml: backend error: larger "
              "than the 1073741824-byte limit for XML documents: s3://bucket/pkg/big.xml\n");
}

TEST(ObjectDocuments, AFolderWithoutAnAssetMapNamesThePackagesBelowIt) {
    const struct {
        std::string folder;
        std::vector<std::string> keys;
        std::string note;
    } cases[] = {
        {"show1", {"show1/readme.txt"}, ""},
        {"show1",
         {"show1/sub/ASSETMAP.xml", "show1/readme.txt"},
         "; packages below s3://b/show1/: s3://b/show1/sub/"},
        {"show1",
         {"show1/b-bad/ASSETMAP.xml", "show1/a-ok/ASSETMAP.xml", "show1/a-ok/x.mxf"},
         "; packages below s3://b/show1/: s3://b/show1/a-ok/, s3://b/show1/b-bad/"},
        // Nested packages are named by the outermost; two names of one folder name it once.
        {"show1",
         {"show1/a/ASSETMAP.xml", "show1/a/0/ASSETMAP.xml", "show1/a/assetmap.XML",
          "show1/c/d/ASSETMAP.xml", "show1/b/ASSETMAP.xml"},
         "; packages below s3://b/show1/: s3://b/show1/a/, s3://b/show1/b/, s3://b/show1/c/d/"},
        {"", {"x/ASSETMAP.xml"}, "; packages below s3://b/: s3://b/x/"},
        // An escape character in a key stays raw here: every writer escapes messages.
        {"p", {"p/\x1b[2J/ASSETMAP.xml"}, "; packages below s3://b/p/: s3://b/p/\x1b[2J/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ObjectListing listing;
        for (const auto& key : c.keys) listing.emplace(key, 1);
        std::vector<StorageUri> reads;
        const auto documents =
            object_documents("b", c.folder, listing, std::make_unique<ScriptedStorage>(&reads));
        EXPECT_TRUE(documents->folder_entries("ASSETMAP.xml").empty());
        EXPECT_EQ(documents->missing_asset_map_note(), c.note);
    }
    ObjectListing many;
    for (int i = 0; i < 13; ++i) many.emplace(fmt::format("d/p{:02}/ASSETMAP.xml", i), 1);
    std::vector<StorageUri> reads;
    const auto documents =
        object_documents("b", "d", many, std::make_unique<ScriptedStorage>(&reads));
    std::string expected = "; packages below s3://b/d/:";
    for (int i = 0; i < 10; ++i) expected += fmt::format("{}s3://b/d/p{:02}/", i ? ", " : " ", i);
    EXPECT_EQ(documents->missing_asset_map_note(), expected + ", ... and 3 more");
}

// The same note for a local folder: outermost packages in byte order of their paths, no link
// followed, a folder named like the asset map no package, and a bound on the entries visited.
TEST(LocalDocuments, AFolderWithoutAnAssetMapNamesThePackagesBelowIt) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path());
    const std::string r = root.string();
    EXPECT_EQ(local_packages_below(root, 100), "");
    for (const char* file : {"b-bad/ASSETMAP.xml", "a-ok/assetmap.XML", "a-ok/0/ASSETMAP.xml",
                             "c/d/ASSETMAP.xml", "e/ASSETMAP.xml/ASSETMAP.xml", "readme.txt"}) {
        std::filesystem::create_directories((root / file).parent_path());
        dir.write(file, "<AssetMap/>");
    }
    // A link counts as the folder's own read takes it: leading to a file inside the folder.
    std::filesystem::create_directories(root / "f");
    std::filesystem::create_symlink(root / "a-ok", root / "f" / "linked");
    dir.write("f/map.xml", "<AssetMap/>");
    std::filesystem::create_symlink("map.xml", root / "f" / "ASSETMAP.xml");
    std::filesystem::create_directories(root / "g");
    std::filesystem::create_symlink("nowhere", root / "g" / "ASSETMAP.xml");
    std::filesystem::create_directories(root / "h");
    std::filesystem::create_symlink(root / "a-ok" / "assetmap.XML", root / "h" / "ASSETMAP.xml");
    EXPECT_EQ(local_packages_below(root, 100),
              fmt::format("; packages below {0}/: {0}/a-ok/, {0}/b-bad/, {0}/c/d/, {0}/e/"
                          "ASSETMAP.xml/, {0}/f/",
                          r));
    // Twenty entries are visited (nothing below a package): one fewer is past the bound.
    EXPECT_THAT(local_packages_below(root, 20), ::testing::EndsWith(r + "/f/"));
    EXPECT_EQ(local_packages_below(root, 19),
              "; packages below " + r + "/: not searched past 19 entries");
}

// The folder of `names` that the directory `fd` lists last: the walk takes it up first.
std::string listed_last(int fd, std::initializer_list<std::string> names) {
    std::string last;
    DIR* dir = ::fdopendir(::dup(fd));
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::ranges::find(names, std::string(entry->d_name)) != names.end())
            last = entry->d_name;
    }
    ::closedir(dir);
    return last;
}

// Packages thousands of folders below, past what a path may be, each level with a second
// folder that waits while the walk goes down the first: both are named under a limit of open
// files far below one per level.
TEST(LocalDocuments, PackagesAnyNumberOfFoldersBelowAreNamedWithFewFilesOpen) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path()) / "top";
    std::filesystem::create_directories(root);
    constexpr int kLevels = 2100;
    std::string chain;  // the folders walked down first, to the deepest package
    std::string waiting_package;
    int fd = ::open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < kLevels; ++level) {
        ::mkdirat(fd, "d", 0755);
        ::mkdirat(fd, "e", 0755);
        const std::string down = listed_last(fd, {"d", "e"});
        const std::string other = down == "d" ? "e" : "d";
        if (level == 1000) {
            ::close(::openat(fd, (other + "/ASSETMAP.xml").c_str(), O_WRONLY | O_CREAT, 0644));
            waiting_package = chain + other + "/";
        }
        chain += down + "/";
        const int next = ::openat(fd, down.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::close(::openat(fd, "ASSETMAP.xml", O_WRONLY | O_CREAT, 0644));
    ::close(fd);
    const std::string r = root.string();
    const std::string deepest = r + "/" + chain;
    const std::string waiting = r + "/" + waiting_package;
    const auto [first, second] = std::minmax(deepest, waiting);

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = std::min<rlim_t>(before.rlim_cur, 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    const std::string note = local_packages_below(root, kMaxPackagesBelowEntries);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_TRUE(note == "; packages below " + r + "/: " + first + ", " + second)
        << note.substr(0, 200);
    storage::testing::empty_folder(dir.path());
}

TEST(LocalDocuments, TheNoteOfTheEntryBoundCountsInThousands) {
    TempDir dir;
    const auto root = std::filesystem::canonical(dir.path());
    std::filesystem::create_directories(root / "sub");
    dir.write("sub/ASSETMAP.xml", "<AssetMap/>");
    for (int i = 0; i < 1233; ++i) dir.write(fmt::format("f{}", i), "");
    EXPECT_EQ(local_packages_below(root, 1235),
              "; packages below " + root.string() + "/: " + root.string() + "/sub/");
    EXPECT_EQ(local_packages_below(root, 1234),
              "; packages below " + root.string() + "/: not searched past 1,234 entries");
}

// A folder named like the asset map is an entry of the folder on S3 as on disk: "not a regular
// file" when read as the asset map, while a chunk path naming it names no file.
TEST(ObjectDocuments, AKeyPrefixNamedLikeTheAssetMapIsAFolderEntry) {
    ObjectListing listing{{"pkg/ASSETMAP.xml/inner.xml", 1},
                          {"pkg/AssetMap.xml", 1},
                          {"pkg/assetmap.xml/x/y", 1},
                          {"pkg/sub/ASSETMAP.xml", 1}};
    std::vector<StorageUri> reads;
    const auto documents =
        object_documents("b", "pkg", listing, std::make_unique<ScriptedStorage>(&reads));
    EXPECT_EQ(documents->folder_entries("ASSETMAP.xml"),
              (std::vector<std::string>{"s3://b/pkg/ASSETMAP.xml", "s3://b/pkg/AssetMap.xml",
                                        "s3://b/pkg/assetmap.xml"}));
    XmlFiles entries;
    const std::vector<std::string> folder{"s3://b/pkg/ASSETMAP.xml"};
    documents->read_entries(folder, entries);
    EXPECT_EQ(entries.unreadable.at(folder[0]), "not a regular file");
    XmlFiles chunks;
    documents->read(folder, chunks);
    EXPECT_EQ(chunks.unreadable.at(folder[0]), "file not found");
    EXPECT_TRUE(reads.empty());
}

// A back end whose reads wait, the later keys less, so that they finish out of order.
class SlowStorage final : public storage::Storage {
  public:
    std::atomic<int>* in_flight;
    std::atomic<int>* most_in_flight;

    SlowStorage(std::atomic<int>* now, std::atomic<int>* most)
        : in_flight(now), most_in_flight(most) {}
    std::expected<std::vector<Entry>, StorageError> list(const StorageUri&) override {
        return std::vector<Entry>{};
    }
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override {
        const int now = ++*in_flight;
        for (int seen = *most_in_flight;
             now > seen && !most_in_flight->compare_exchange_weak(seen, now);) {
        }
        const int index = std::stoi(uri.path.substr(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (20 - index)));
        --*in_flight;
        if (uri.path.starts_with("o")) throw std::bad_alloc();
        if (index % 3 == 0) return std::unexpected(StorageError::backend("no " + uri.path));
        return "<" + uri.path + "/>";
    }
    std::size_t parallel_reads() const override { return 8; }
};

TEST(ObjectDocuments, ReadsTravelTogetherAndAreWarnedAboutInTheOrderAsked) {
    ObjectListing listing;
    std::vector<std::string> wanted;
    for (int i = 1; i <= 12; ++i) {
        listing.emplace(fmt::format("k{:02}.xml", i), 1);
        wanted.push_back(fmt::format("s3://bucket/k{:02}.xml", i));
    }
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    const auto documents = object_documents(
        "bucket", "", listing, std::make_unique<SlowStorage>(&in_flight, &most_in_flight));
    XmlFiles files;
    testing::internal::CaptureStderr();
    documents->read(wanted, files);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_GT(most_in_flight, 1);
    EXPECT_LE(most_in_flight, 8);
    std::string expected;
    for (int i : {3, 6, 9, 12}) {
        expected += fmt::format(
            "Warning: failed to read XML file s3://bucket/k{0:02}.xml: backend error: no "
            "k{0:02}.xml\n",
            i);
    }
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(files.size(), 8u);
    EXPECT_EQ(files.at("s3://bucket/k02.xml"), "<k02.xml/>");
    EXPECT_EQ(files.unreadable.count("s3://bucket/k03.xml"), 1u);

    // Running out of memory on one of the reading threads comes back to the caller.
    listing.emplace("o05.xml", 1);
    XmlFiles more;
    EXPECT_THROW(documents->read(std::vector<std::string>{"s3://bucket/o05.xml"}, more),
                 std::bad_alloc);
}

// An object key is any bytes: the warning quotes it twice, in the path and in the reason, and
// neither may hold a stray byte or a line break.
TEST(ObjectDocuments, WarningsAreValidUtf8WithLineBreaksEscaped) {
    ObjectListing listing{{"a\x9b\nb.xml", 1}};
    std::vector<StorageUri> reads;
    const auto documents =
        object_documents("bucket", "", listing, std::make_unique<ScriptedStorage>(&reads));
    XmlFiles files;
    testing::internal::CaptureStderr();
    documents->read(std::vector<std::string>{"s3://bucket/a\x9b\nb.xml"}, files);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings,
              "Warning: failed to read XML file s3://bucket/a\uFFFD\\u{a}b.xml: backend error: S3 "
              "GetObject a\uFFFD\\u{a}b.xml: service error\n");
}

}  // namespace
}  // namespace pelvane::package
