// The storage checks of S3 input, from a listing instead of a directory: the manifest and the
// unlisted-object scan give what the same files on disk give, and the digest phase reads only
// what the listing showed.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "core/assetmap/asset_map.hpp"
#include "core/diagnostics/report.hpp"
#include "core/validation/digest_findings.hpp"
#include "core/validation/digest_phase.hpp"
#include "core/validation/file_hasher.hpp"
#include "core/validation/file_manifest.hpp"
#include "core/validation/test_support.hpp"
#include "core/validation/unlisted_files.hpp"

namespace pelvane::validation {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;
using storage::ObjectReadFailure;
using storage::ObjectSource;

package::S3Objects objects_in(std::string folder) {
    // An S3Objects for bucket "media" and the given folder, with an empty listing that the tests
    // fill themselves; the client comes from an empty AWS config.
    return package::S3Objects{"media",
                              std::move(folder),
                              {},
                              storage::S3Client::from_config(storage::AwsConfig::load({}))};
}

// Every regular file of `dir` (recursively) as the key "folder/relative path" with its size.
package::ObjectListing listing_of(const fs::path& dir, const package::S3Objects& objects) {
    package::ObjectListing listing;
    // Only regular files become keys, so the scratch directories add nothing; keys ending in "/"
    // are added by the tests that want them.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        listing.emplace(objects.key_in_folder(fs::relative(entry.path(), dir).string()),
                        entry.file_size());
    }
    return listing;
}

// The next search starts after the inserted text, so a `to` that contains `from` is not replaced
// again: "a" to "aa" in "a" gives "aa" and stops.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The same six packing-list entries are checked against the scratch directory and against its
// listing. With the directory path swapped for the folder's location, the two error lists must be
// equal. Requiring four errors keeps both sides from agreeing on none.
TEST(ObjectManifest, AListingGivesTheFindingsOfTheSameFilesOnDisk) {
    const ScratchDir dir;
    dir.write("good.mxf", "12345");
    dir.write("long.mxf", "123456");
    dir.write("empty.mxf", "");
    auto objects = objects_in("deliveries/title 01");
    objects.listing = listing_of(dir.path(), objects);
    // An object beside the folder, under the name of one that is missing in it.
    objects.listing.emplace("deliveries/missing.mxf", 3);

    const auto entry = [](std::string id, std::uint64_t size) {
        return PklAssetEntry{std::move(id), "name.mxf", size, DigestAlgorithm::Sha1, {}};
    };
    // a-unmapped has no path. b-good and e-empty match their sizes. d-longer expects 5 of 6 bytes,
    // and f-shorter expects 7 of the same 6-byte file. c-missing's file is absent from the folder;
    // only the key beside it shares its name.
    const std::vector<PklAssetEntry> assets = {entry("a-unmapped", 1), entry("b-good", 5),
                                               entry("c-missing", 3),  entry("d-longer", 5),
                                               entry("e-empty", 0),    entry("f-shorter", 7)};
    const std::map<std::string, std::string> names = {{"b-good", "good.mxf"},
                                                      {"c-missing", "missing.mxf"},
                                                      {"d-longer", "long.mxf"},
                                                      {"e-empty", "empty.mxf"},
                                                      {"f-shorter", "long.mxf"}};
    AssetPathMap local_paths;
    AssetPathMap object_paths;
    AssetKeyMap keys;
    // Each mapped id gets the three forms its file takes: a local path, a key in the folder, and
    // that key's location.
    for (const auto& [id, name] : names) {
        local_paths.emplace(id, dir.path() / name);
        keys.emplace(id, objects.key_in_folder(name));
        object_paths.emplace(id, objects.location(objects.key_in_folder(name)));
    }

    const auto texts = [](const std::vector<FileValidationError>& errors) {
        std::vector<std::string> out;
        for (const auto& e : errors) out.push_back(e.message());
        return out;
    };
    std::vector<std::string> expected;
    for (const auto& text : texts(validate_file_manifest(assets, local_paths))) {
        // The local messages name the scratch directory; swapped for the S3 location, they should
        // read as the listing's messages.
        expected.push_back(replaced(text, dir.path().string(), "s3://media/deliveries/title 01"));
    }
    const auto found = texts(validate_file_manifest(assets, object_paths, keys, objects.listing));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.size(), 4u) << ::testing::PrintToString(found);
}

// All four severities, in report order, as "code message", so the comparison also covers which
// severity each finding got and the findings' order.
std::vector<std::string> warnings_of(const diagnostics::ValidationReport& report) {
    std::vector<std::string> out;
    for (const auto* list : {&report.critical, &report.errors, &report.warnings, &report.info})
        for (const auto& issue : *list) out.push_back(issue.code + " " + issue.message);
    return out;
}

// Each path becomes an asset whose only chunk has that path.
assetmap::AssetMap asset_map_with_chunks(std::initializer_list<std::string> paths) {
    assetmap::AssetMap map;
    for (const auto& path : paths) {
        assetmap::Asset asset;
        assetmap::Chunk chunk;
        chunk.path = path;
        asset.chunk_list.chunks.push_back(std::move(chunk));
        map.asset_list.assets.push_back(std::move(asset));
    }
    return map;
}

// For three folders, the same files are written to disk and listed under the folder, with extra
// keys around it. The object scan must give exactly the local scan's warnings, and three of them.
TEST(UnlistedObjects, TheFolderGivesTheWarningsOfTheSameFilesOnDisk) {
    const auto asset_map = asset_map_with_chunks({"video.mxf", "sub/audio.mxf", "../up.mxf"});
    const std::vector<std::string> files = {
        "ASSETMAP.xml", "assetmap.XML", "VOLINDEX",        "video.mxf",
        "VIDEO.MXF",    "audio.mxf",    "notes +100%.txt", "caf\xC3\xA9\xE2\x80\xAE.txt",
        "bad\xFF.bin",  "up.mxf",       "sub/inner.mxf",   "sub/deeper/x.mxf"};
    const struct {
        std::string folder;
        std::vector<std::string> around;  // keys outside the folder, or markers of folders
    } cases[] = {
        {"pkg", {"pkg/", "pkg/sub/", "pkg-old/stray.mxf", "stray.mxf", "other/pkg/stray.mxf"}},
        {"a/pkg", {"a/stray.mxf", "a/pkg/", "a/pkg//x.mxf", "a/pkgx", "b/stray.mxf"}},
        {"", {"sub/", "other/stray.mxf"}},
    };
    // Each case gets its own scratch directory and listing, so no case sees another case's keys.
    for (const auto& c : cases) {
        const ScratchDir dir;
        for (const auto& name : files) {
            // Nested names such as "sub/deeper/x.mxf" need their folders created first.
            fs::create_directories((dir.path() / name).parent_path());
            dir.write(name, "x");
        }
        auto objects = objects_in(c.folder);
        objects.listing = listing_of(dir.path(), objects);
        // The extra keys carry size 0. They lie outside the folder, double a slash or mark a
        // folder, and must add no warnings, since the local scan never sees them.
        for (const auto& key : c.around) objects.listing.emplace(key, 0);

        diagnostics::ValidationReport local = diagnostics::ValidationReport::make();
        report_unlisted_files(dir.path(), asset_map, local);
        diagnostics::ValidationReport remote = diagnostics::ValidationReport::make();
        report_unlisted_objects(objects, asset_map, remote);
        EXPECT_EQ(warnings_of(remote), warnings_of(local)) << c.folder;
        EXPECT_EQ(warnings_of(remote).size(), 3u) << ::testing::PrintToString(warnings_of(remote));
    }
}

// Serves objects from memory, counting the reads of each key; a key named in `gone` answers as
// a deleted object does.
class CountingMemoryObjects final : public ObjectSource {
  public:
    CountingMemoryObjects(std::map<std::string, std::string> bodies, std::set<std::string> gone)
        : bodies_(std::move(bodies)), gone_(std::move(gone)) {}

    std::expected<storage::ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>&,
        const std::optional<storage::ListedSize>&) const override {
        {
            const std::lock_guard lock(mutex_);
            // Counted before the lookup, so reads of absent or gone keys are counted too.
            ++reads_[key];
        }
        const auto body = bodies_.find(key);
        if (body == bodies_.end() || gone_.contains(key)) {
            return std::unexpected(
                ObjectReadFailure{ObjectReadFailure::Kind::Missing, "the object does not exist"});
        }
        const std::string& bytes = body->second;
        // Clamped because std::string::substr throws when the start is past the end; a read past
        // the end gives no bytes but still the full size.
        const auto start = std::min<std::uint64_t>(offset, bytes.size());
        return storage::ObjectRange{bytes.substr(start, length), bytes.size(), "\"tag\""};
    }
    // A copy taken under the lock, so the caller can compare it after the readers finish.
    std::map<std::string, int> reads() const {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

  private:
    std::map<std::string, std::string> bodies_;
    std::set<std::string> gone_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> reads_;
};

// EVP_Digest reports the digest length in n; the buffer is sized for the largest digest and then
// trimmed to that length.
std::vector<std::uint8_t> sha1_of(const std::string& content) {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_Digest(content.data(), content.size(), out.data(), &n, EVP_sha1(), nullptr);
    out.resize(n);
    return out;
}

// Four assets: one listed and intact, one not listed, one listed but deleted in the source, and
// one listed at 33 bytes where the packing list says 5. The findings come from the listing where
// it suffices and from reads otherwise.
TEST(ListedObjectDigests, TheManifestRunsOnTheListingAndAListedObjectGoneIsAReadFailure) {
    load_digest_methods();
    const std::map<std::string, std::string> bodies = {
        {"pkg/good.mxf", "good essence"},
        {"pkg/gone.mxf", "deleted after the listing"},
        {"pkg/longer.mxf", "longer than its packing list says"},
    };
    DigestPhaseInput input;
    input.local_files = false;
    package::ObjectListing listing;
    for (const auto& [key, body] : bodies) listing.emplace(key, body.size());
    for (const auto& [id, key, size] :
         std::vector<std::tuple<std::string, std::string, std::size_t>>{
             {"a-good", "pkg/good.mxf", bodies.at("pkg/good.mxf").size()},
             {"b-unlisted", "pkg/unlisted.mxf", 4},
             {"c-gone", "pkg/gone.mxf", bodies.at("pkg/gone.mxf").size()},
             {"d-longer", "pkg/longer.mxf", 5}}) {
        // The unlisted key has no body, so its expected digest is the SHA-1 of empty bytes.
        const std::string body = bodies.contains(key) ? bodies.at(key) : "";
        input.assets.push_back(
            PklAssetEntry{id, std::nullopt, size, DigestAlgorithm::Sha1, sha1_of(body)});
        input.paths.emplace(id, "s3://media/" + key);
        input.object_keys.emplace(id, key);
    }
    input.listed = listing;
    input.checks_reported = {"b-unlisted"};  // as the structure pass's manifest did
    // Only "pkg/gone.mxf" answers as deleted, although it stays in the listing with its size.
    const auto source =
        std::make_shared<CountingMemoryObjects>(bodies, std::set<std::string>{"pkg/gone.mxf"});
    input.objects = source;

    HashProgressTracker tracker;
    const auto result = validate_file_hashes_parallel(input, tracker, 4);
    std::vector<std::string> texts;
    for (const auto& e : result.errors) texts.push_back(e.message());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Missing file for b-unlisted: s3://media/pkg/unlisted.mxf",
                         "Size mismatch for d-longer (s3://media/pkg/longer.mxf): expected 5 "
                         "bytes, found 33",
                         "IO error reading c-gone (s3://media/pkg/gone.mxf): the object was "
                         "listed but is not found when read"}));
    // Nothing is asked of the store for an object the listing settled.
    EXPECT_EQ(source->reads(),
              (std::map<std::string, int>{{"pkg/gone.mxf", 1}, {"pkg/good.mxf", 1}}));

    // As for local files, the missing object is the manifest's to report, unless disk checks
    // were skipped; the object gone after the listing is reported either way.
    for (const bool skip_disk_checks : {false, true}) {
        std::vector<std::string> findings;
        for (const auto& f : digest_findings(result, skip_disk_checks))
            findings.push_back(f.message);
        // Without skip_disk_checks, the first finding (the missing b-unlisted that checks_reported
        // names) is left out; with it, all three remain.
        std::vector<std::string> expected(texts.begin() + (skip_disk_checks ? 0 : 1), texts.end());
        EXPECT_EQ(findings, expected) << skip_disk_checks;
    }
}

}  // namespace
}  // namespace pelvane::validation
