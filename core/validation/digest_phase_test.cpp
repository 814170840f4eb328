/*
 * Tests for validate_file_hashes_parallel, run over real fixture packages and over small packages
 * written to a scratch folder. load_package parses a folder's XML into the package model and
 * builds the phase input with digest_input. run calls the phase with a fresh tracker and gathers
 * the error messages, the tracker's snapshot and its counts. MadePackage writes files with PKL
 * entries whose digests are right or are spoiled on purpose. The tests check the result order
 * (manifest values first, then smallest first), the bound on concurrent hashing, special files,
 * files replaced through test hooks while hashed, object-store input, and how what the checks read
 * decides what gets verified.
 */
#include "core/validation/digest_phase.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include "core/storage/range_digest.hpp"
#include "core/validation/digest_findings.hpp"
#include "core/validation/digest_input.hpp"
#include "core/validation/file_hasher.hpp"
#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The digest input of a package directory, through the package model.
DigestPhaseInput load_package(const fs::path& root) {
    package::XmlFiles files;
    // Only the top-level .xml files feed the model, keyed by their full path text. Track files are
    // reached through the paths the model gives.
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().extension() == ".xml")
            files[entry.path().string()] = read_file(entry.path());
    }
    auto model = package::Package::parse(std::move(files));
    // EXPECT rather than ASSERT, because gtest's ASSERT_* macros only work in functions that
    // return void. The root is streamed so a failure names the package.
    EXPECT_TRUE(model.has_value()) << root;
    return digest_input(*model);
}

fs::path fixture(const std::string& name) {
    return fs::path(PELVANE_SOURCE_DIR) / "core/validation/testdata/photon" / name;
}

// errors follows DigestPhaseResult::errors in order. The tests compare entries against start
// order, so they expect the snapshot in the order files were registered.
struct Outcome {
    std::vector<std::string> errors;
    std::vector<HashFileSnapshot> entries;
    HashStatusCounts counts;
};

// Each call gets its own tracker, so counts and peak_hashing from one concurrency value never
// carry into the next run of the same input.
Outcome run(const DigestPhaseInput& input, std::uint64_t concurrency) {
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(input, tracker, concurrency);
    Outcome out{{}, tracker.snapshot(), tracker.counts()};
    for (const auto& e : result.errors) out.errors.push_back(e.message());
    return out;
}

// Table-driven. Size mismatches and missing files are manifest values, so they come before hash
// mismatches, and their assets are never hashed. For example, test_mapped_file_set gives two size
// mismatches and then one hash mismatch, with 0 files verified.
TEST(DigestPhase, RealPackagesGiveOneFailurePerMismatchedAsset) {
    const struct {
        fs::path root;
        std::size_t verified;
        std::vector<std::string> errors;
    } cases[] = {
        {fs::path(PELVANE_SOURCE_DIR) / "examples/sample-imp", 2, {}},
        {fixture("WrongXmlMimeTypes"),
         1,
         {"Size mismatch for cdbc350c-3042-4bb2-849a-43a657455adb (" +
          fixture("WrongXmlMimeTypes/CPL_cdbc350c-3042-4bb2-849a-43a657455adb.xml").string() +
          "): expected 12108 bytes, found 12116"}},
        {fixture("test_mapped_file_set"),
         0,
         {"Size mismatch for 93c158aa-b9e8-152e-9f17-0e9a350ff9ac (" +
              fixture("test_mapped_file_set/93c158aa-b9e8-152e-9f17-0e9a350ff9ac.mxf").string() +
              "): expected 513422579 bytes, found 0",
          "Size mismatch for 0311b323-564c-1857-a294-c0822db99baa (" +
              fixture("test_mapped_file_set/0311b323-564c-1857-a294-c0822db99baa.mxf").string() +
              "): expected 2415255 bytes, found 0",
          "Hash mismatch for 682feecb-7516-4d93-b533-f40d4ce60539 (" +
              fixture("test_mapped_file_set/CPL_682feecb-7516-4d93-b533-f40d4ce60539.xml")
                  .string() +
              "): expected pqWcG02X8JJILpLgQZN9lG9JEGo=, got up3jSJoT34L8X11s5spN+IvEroc="}},
        {fixture("TimedTextImageAndTextProfile"),
         3,
         {"Missing file for a3542de6-5010-41aa-8ab0-d90b90b7f5dc: " +
              fixture("TimedTextImageAndTextProfile/VIDEO_a3542de6-5010-41aa-8ab0-d90b90b7f5dc.mxf")
                  .string(),
          "Size mismatch for ab38ef76-30fa-4b18-91d2-1ef95e206b46 (" +
              fixture("TimedTextImageAndTextProfile/CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml")
                  .string() +
              "): expected 20915 bytes, found 20902"}},
    };
    for (const auto& c : cases) {
        const Outcome out = run(load_package(c.root), 8);
        EXPECT_EQ(out.errors, c.errors) << c.root;
        EXPECT_EQ(out.counts.verified, c.verified) << c.root;
        // Every registered file ends as either failed or verified. None is left Hashing.
        EXPECT_EQ(out.counts.failed + out.counts.verified, out.entries.size()) << c.root;
        // Even a file with a hash mismatch is read to its end, so bytes_done reaches total for
        // every entry.
        for (const auto& e : out.entries) EXPECT_EQ(e.bytes_done, e.total) << e.name;
    }
}

// The package names files that are absent from the copy. checks_reported marks two of them as
// already reported by the structure pass.
TEST(DigestPhase, RealPackageWithMissingFilesGivesItsManifestValues) {
    // The package's own XML beside copies of the two track files it still has.
    ScratchDir dir;
    for (const auto& entry : fs::directory_iterator(fixture("MissingFilesAndAssetMapEntries"))) {
        fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
    for (const char* name : {"Image-IMP1_01_tt.mxf", "Plugfest_IMSC_text_IMP1_01_en_tt.mxf"}) {
        fs::copy_file(fixture("TimedTextImageAndTextProfile") / name, dir.path() / name);
    }
    DigestPhaseInput input = load_package(dir.path());
    // As the structure pass's manifest reported them.
    input.checks_reported = {"a3542de6-5010-41aa-8ab0-d90b90b7f5dc",
                             "8cf83c32-4949-4f00-b081-01e12b18932f"};
    // The expected paths are built from the folder the model itself gives for an asset, so they
    // match however the model spells the scratch path.
    const fs::path root = input.paths.at("a3542de6-5010-41aa-8ab0-d90b90b7f5dc").parent_path();
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(input, tracker, 8);
    std::vector<std::string> errors;
    for (const auto& e : result.errors) errors.push_back(e.message());
    const std::vector<std::string> expected = {
        "Missing file for a3542de6-5010-41aa-8ab0-d90b90b7f5dc: " +
            (root / "VIDEO_a3542de6-5010-41aa-8ab0-d90b90b7f5dc.mxf").string(),
        "Missing file for 8cf83c32-4949-4f00-b081-01e12b18932f: " +
            (root / "OPL_8cf83c32-4949-4f00-b081-01e12b18932f.xml").string(),
        "PKL asset bc1a3912-a90a-41b2-b16c-0915a2a1e088 "
        "(AUDIO_bc1a3912-a90a-41b2-b16c-0915a2a1e088.mxf) not found in AssetMap",
        "PKL asset ab38ef76-30fa-4b18-91d2-1ef95e206b46 "
        "(CPL_ab38ef76-30fa-4b18-91d2-1ef95e206b46.xml) not found in AssetMap",
    };
    EXPECT_EQ(errors, expected);
    // Only the two copied track files are registered. The assets named by the four manifest values
    // go into the skip set and are never hashed.
    EXPECT_EQ(tracker.counts().verified, 2u);
    EXPECT_EQ(tracker.size(), 2u);

    // Missing files are the structure pass's, unless disk checks were skipped.
    std::vector<std::string> findings;
    // With false, digest_findings drops the missing files the structure pass reported and keeps
    // the two AssetMap values. With true, all four are kept.
    for (const auto& f : digest_findings(result, false)) {
        EXPECT_EQ(f.code, "FILE-HASH-ERROR");
        findings.push_back(f.message);
    }
    EXPECT_EQ(findings, (std::vector<std::string>{expected[2], expected[3]}));
    EXPECT_EQ(digest_findings(result, true).size(), 4u);
}

// A package of made-up files with every kind of outcome.
struct MadePackage {
    // Holds the written files. Their paths go into input.paths.
    ScratchDir dir;
    DigestPhaseInput input;

    // The PKL size is the content's length, so the manifest passes. With correct false, only the
    // digest comparison can fail.
    void add(const std::string& id, const std::string& name, const std::string& content,
             DigestAlgorithm algorithm = DigestAlgorithm::Sha1, bool correct = true) {
        const fs::path path = dir.write(name, content);
        input.paths[id] = path;
        input.assets.push_back(PklAssetEntry{id, name, content.size(), algorithm,
                                             digest(content, algorithm, correct)});
    }

    static std::vector<std::uint8_t> digest(const std::string& content, DigestAlgorithm algorithm,
                                            bool correct) {
        // The buffer is sized for the largest digest, then cut to the n bytes EVP_Digest wrote: 20
        // for SHA-1, 32 for SHA-256.
        std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
        unsigned int n = 0;
        EVP_Digest(content.data(), content.size(), out.data(), &n,
                   algorithm == DigestAlgorithm::Sha256 ? EVP_sha256() : EVP_sha1(), nullptr);
        out.resize(n);
        // XOR with 0xFF changes every bit of the first byte, so the expected digest never equals
        // the computed one.
        if (!correct) out[0] ^= 0xFF;
        return out;
    }
};

// Sizes are 0, 5, 5, 5000, 5000 and 3,000,000. The "short" asset's PKL says 4 bytes while its file
// holds 5, so it becomes a manifest value.
TEST(DigestPhase, HashesSmallestFirstAndReportsFailuresInThatOrder) {
    MadePackage pkg;
    pkg.add("big", "big.mxf", std::string(3'000'000, 'b'), DigestAlgorithm::Sha1, false);
    pkg.add("sha256", "audio.mxf", std::string(5000, 'a'), DigestAlgorithm::Sha256);
    pkg.add("empty", "empty.mxf", "");
    pkg.add("tie-1", "tie1.xml", "12345", DigestAlgorithm::Sha1, false);
    pkg.add("tie-2", "tie2.xml", "abcde", DigestAlgorithm::Sha1, false);
    // Sizes that differ from the file are manifest values and are never hashed.
    pkg.input.assets.push_back(PklAssetEntry{"short", std::nullopt, 4, DigestAlgorithm::Sha1, {}});
    pkg.input.paths["short"] = pkg.dir.write("short.mxf", "12345");
    // Listed by a second PKL: hashed twice.
    pkg.input.assets.push_back(pkg.input.assets[1]);

    // The expected order must hold for any concurrency. stable_sort keeps tie1 before tie2 as the
    // PKL lists them, and futures are awaited in start order, so errors follow that order even
    // when files finish in a different order.
    for (std::uint64_t concurrency : {1, 4, 64}) {
        const Outcome out = run(pkg.input, concurrency);
        std::vector<std::string> names;
        for (const auto& e : out.entries) names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"empty.mxf", "tie1.xml", "tie2.xml", "audio.mxf",
                                                   "audio.mxf", "big.mxf"}));
        ASSERT_EQ(out.errors.size(), 4u);
        EXPECT_TRUE(out.errors[0].starts_with("Size mismatch for short ")) << out.errors[0];
        EXPECT_TRUE(out.errors[1].starts_with("Hash mismatch for tie-1 ")) << out.errors[1];
        EXPECT_TRUE(out.errors[2].starts_with("Hash mismatch for tie-2 ")) << out.errors[2];
        EXPECT_TRUE(out.errors[3].starts_with("Hash mismatch for big ")) << out.errors[3];
        EXPECT_EQ(out.entries[0].status, HashFileStatus::Verified);
        // The empty file is verified without reading a byte.
        EXPECT_EQ(out.entries[0].bytes_done, 0u);
        EXPECT_EQ(out.entries[3].status, HashFileStatus::Verified);
        EXPECT_EQ(out.entries[5].status, HashFileStatus::Failed);
        EXPECT_EQ(out.entries[5].bytes_done, 3'000'000u);
        EXPECT_GE(out.counts.peak_hashing, 1u);
        // The permit count caps how many files are in the Hashing state at once. At 64 the phase
        // starts min(64, 6, 512) = 6 workers.
        EXPECT_LE(out.counts.peak_hashing, concurrency);
    }
}

TEST(DigestPhase, ConcurrencyOneHashesOneFileAtATime) {
    MadePackage pkg;
    // Sizes 20000 to 20039 are all distinct, so the start order is fixed.
    for (int i = 0; i < 40; ++i) {
        pkg.add("id" + std::to_string(i), "f" + std::to_string(i), std::string(20000 + i, 'z'));
    }
    const Outcome one = run(pkg.input, 1);
    EXPECT_TRUE(one.errors.empty());
    EXPECT_EQ(one.counts.verified, 40u);
    // A single permit means no two files are ever hashing at the same moment.
    EXPECT_EQ(one.counts.peak_hashing, 1u);
    for (std::uint64_t concurrency :
         {std::uint64_t{64}, std::numeric_limits<std::uint64_t>::max()}) {
        const Outcome many = run(pkg.input, concurrency);
        EXPECT_TRUE(many.errors.empty());
        EXPECT_EQ(many.counts.verified, 40u);
        EXPECT_LE(many.counts.peak_hashing, 40u);
    }
}

TEST(DigestPhase, MissingFileIsReportedOnlyWhenDiskChecksWereSkipped) {
    MadePackage pkg;
    pkg.add("here", "here.mxf", "present");
    pkg.add("gone", "gone.mxf", "deleted before the run");
    fs::remove(pkg.input.paths["gone"]);
    // The missing file becomes a manifest value and goes into the skip set. Because the structure
    // pass reported it, the finding belongs to that pass unless disk checks were skipped.
    pkg.input.checks_reported = {"gone"};  // as the structure pass's manifest did
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(pkg.input, tracker, 4);
    // Not hashed: the manifest put it in the skip set.
    EXPECT_EQ(tracker.size(), 1u);
    EXPECT_TRUE(digest_findings(result, false).empty());
    const auto findings = digest_findings(result, true);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "FILE-HASH-ERROR");
    EXPECT_EQ(findings[0].message, "Missing file for gone: " + pkg.input.paths["gone"].string());
}

// Size 0 in the PKL lets a FIFO and /proc/self/mem through the manifest. The hasher must fail on
// each of them without hanging the worker that reads it.
TEST(DigestPhase, SpecialAndUnreadableFilesFailWithoutBlocking) {
    MadePackage pkg;
    pkg.add("ok", "ok.mxf", "fine");
    const fs::path fifo = pkg.dir.path() / "pipe.mxf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path unreadable = pkg.dir.path() / "unreadable.mxf";
    // As the expected message shows, reading through this link fails with an I/O error rather than
    // giving bytes.
    fs::create_symlink("/proc/self/mem", unreadable);
    // A FIFO and /proc/self/mem both report length 0, so a PKL size of 0 lets them through
    // the manifest to the hashing job.
    for (const auto& [id, path] : {std::pair{"fifo", fifo}, std::pair{"mem", unreadable}}) {
        pkg.input.paths[id] = path;
        pkg.input.assets.push_back(
            PklAssetEntry{id, std::nullopt, 0, DigestAlgorithm::Sha1,
                          MadePackage::digest("", DigestAlgorithm::Sha1, true)});
    }
    const Outcome out = run(pkg.input, 2);
    ASSERT_EQ(out.errors.size(), 2u);
    // Both size-0 entries keep their PKL order under stable_sort, so the FIFO's error comes first.
    // "ok" is 4 bytes and is hashed last.
    EXPECT_EQ(out.errors[0],
              "IO error reading fifo (" + fifo.string() + "): not a regular file (FIFO)");
    EXPECT_EQ(out.errors[1],
              "IO error reading mem (" + unreadable.string() + "): Input/output error");
    EXPECT_EQ(out.counts.verified, 1u);
    EXPECT_EQ(out.counts.failed, 2u);
}

TEST(DigestPhase, FileReplacedWhileHashedHasItsOwnFindingAndIsNotVerified) {
    // One byte more than nine ring slots, so the read spans several slots and the hook fires in
    // the middle of it.
    const std::string big(9 * ReadRing::kSlotSize + 1, 'v');
    for (std::uint64_t concurrency : {1, 4}) {
        MadePackage pkg;
        pkg.add("small", "small.xml", "settled");
        pkg.add("moving", "moving.mxf", big);
        pkg.add("still", "still.mxf", big);
        for (const auto& [id, path] : pkg.input.paths) {
            // Every file is dated an hour back. The copy the hook makes is written during the run,
            // so it carries a later time than the file it replaces.
            fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
        }
        const fs::path moving = pkg.input.paths["moving"];
        // Another copy of the same bytes is renamed over the file halfway through its read.
        testing::ScopedHooks hooks(HashTestHooks{big.size() / 2, [&](const fs::path& path) {
                                                     if (path != moving) return;
                                                     fs::copy_file(path, path.string() + "~");
                                                     fs::rename(path.string() + "~", path);
                                                 }});
        HashProgressTracker tracker;
        const DigestPhaseResult result =
            validate_file_hashes_parallel(pkg.input, tracker, concurrency);
        ASSERT_EQ(result.errors.size(), 1u);
        const std::string message =
            "'" + moving.string() +
            "' changed while its digest was computed; verify it again when nothing writes to the "
            "package";
        EXPECT_EQ(result.errors[0].message(), message);
        const auto findings = digest_findings(result, false);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].code, "PELVANE:Package/FileChangedDuringHash");
        EXPECT_EQ(findings[0].severity, diagnostics::IssueSeverity::Error);
        EXPECT_EQ(findings[0].category, diagnostics::Category::Asset);
        EXPECT_EQ(findings[0].message, message);
        // small.xml and still.mxf are verified. Only the replaced file fails.
        EXPECT_EQ(tracker.counts().verified, 2u);
        for (const HashFileSnapshot& e : tracker.snapshot()) {
            const bool changed = e.name == "moving.mxf";
            EXPECT_EQ(e.status, changed ? HashFileStatus::Failed : HashFileStatus::Verified)
                << e.name;
            // failure_kind maps the WhileDigested change to HashFailure::Changed. Verified entries
            // carry no failure.
            EXPECT_EQ(e.failure, changed ? HashFailure::Changed : HashFailure::None) << e.name;
        }
    }
}

// The model resolves the link to its target for paths and keeps the package's own name in
// own_paths. A change to the link is reported under the link's name.
TEST(DigestPhase, AssetLinkRetargetedWhileHashedIsNamedAsThePackageNamesIt) {
    // The sample package with its track file behind a link of the package to a file in a
    // subfolder; a copy of the same bytes waits beside it.
    const fs::path sample = fs::path(PELVANE_SOURCE_DIR) / "examples/sample-imp";
    const std::string track_name = "ST2067-203_audio_track_file__compliant.mxf";
    const std::string track_id = "7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304";
    for (const bool retarget : {false, true}) {
        ScratchDir dir;
        for (const auto& entry : fs::directory_iterator(sample)) {
            if (entry.path().filename() != track_name)
                fs::copy_file(entry.path(), dir.path() / entry.path().filename());
        }
        fs::create_directory(dir.path() / "media");
        fs::copy_file(sample / track_name, dir.path() / "media/track.mxf");
        fs::copy_file(sample / track_name, dir.path() / "media/copy.mxf");
        const fs::path link = dir.path() / track_name;
        // The link has a relative target, so it resolves inside the scratch folder.
        fs::create_symlink("media/track.mxf", link);

        const DigestPhaseInput input = load_package(dir.path());
        const fs::path resolved = fs::canonical(dir.path() / "media/track.mxf");
        // The model keeps the resolved file; the job carries the package's name beside it.
        EXPECT_EQ(input.paths.at(track_id), resolved);
        EXPECT_EQ(input.own_paths.at(track_id), link);

        // After 1000 bytes of the resolved file have been read, a new link to the identical copy
        // is renamed over the package's link. The bytes read still match, so only a link check can
        // find the change.
        testing::ScopedHooks hooks(HashTestHooks{1000, [&](const fs::path& path) {
                                                     if (!retarget || path != resolved) return;
                                                     fs::create_symlink("media/copy.mxf",
                                                                        link.string() + "~");
                                                     fs::rename(link.string() + "~", link);
                                                 }});
        HashProgressTracker tracker;
        const DigestPhaseResult result = validate_file_hashes_parallel(input, tracker, 2);
        if (!retarget) {
            // gtest evaluates the streamed message only when the check fails, and then errors is
            // not empty, so index 0 is valid.
            EXPECT_TRUE(result.errors.empty()) << result.errors[0].message();
            EXPECT_EQ(tracker.counts().verified, 2u);
            continue;
        }
        ASSERT_EQ(result.errors.size(), 1u);
        const auto findings = digest_findings(result, false);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].code, "PELVANE:Package/FileChangedDuringHash");
        EXPECT_EQ(findings[0].message,
                  "'" + link.string() +
                      "' changed while its digest was computed; verify it again when nothing "
                      "writes to the package");
        // The other asset of the sample package is still verified.
        EXPECT_EQ(tracker.counts().verified, 1u);
    }
}

TEST(DigestInput, ObjectStorePackageOpensNoLocalFile) {
    package::XmlFiles files;
    const fs::path root = fs::path(PELVANE_SOURCE_DIR) / "examples/sample-imp";
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().extension() == ".xml") {
            // The "prefix/" keys give the model no local files, so local_files comes out false.
            files["prefix/" + entry.path().filename().string()] = read_file(entry.path());
        }
    }
    auto model = package::Package::parse(std::move(files));
    ASSERT_TRUE(model.has_value());
    const DigestPhaseInput input = digest_input(*model);
    EXPECT_FALSE(input.local_files);
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(input, tracker, 8);
    EXPECT_TRUE(result.errors.empty());
    // Both assets count as unverified, and no file is registered with the tracker.
    EXPECT_EQ(result.unverified_remote_assets, 2u);
    EXPECT_EQ(tracker.size(), 0u);
}

TEST(DigestPhase, NothingToHash) {
    // With no assets there are no tasks, no workers are started, and the caller's own run_worker
    // call returns at once.
    const Outcome empty = run(DigestPhaseInput{}, 8);
    EXPECT_TRUE(empty.errors.empty());
    EXPECT_TRUE(empty.entries.empty());

    // Object-store input: chunk paths are not local files, so nothing is opened or reported
    // here; the assets are counted as unverified instead.
    MadePackage pkg;
    pkg.add("a", "a.mxf", "content", DigestAlgorithm::Sha1, false);
    // local_files is false and no object source is set, so the phase returns before anything is
    // read. The wrong digest is never seen, and the one asset counts as unverified.
    pkg.input.local_files = false;
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(pkg.input, tracker, 8);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.unverified_remote_assets, 1u);
    EXPECT_EQ(tracker.size(), 0u);
}

}  // namespace
}  // namespace pelvane::validation

namespace pelvane::validation {
namespace {

// What the checks read decides what the digest verifies: a document from the digests of the
// bytes its read took (the file need not be there any more, nor hold those bytes), a track file
// its header checks could not read never, and a file gone since the checks is named.
TEST(DigestPhase, VerifiesWhatTheChecksRead) {
    // Same length, differing in one byte: a document's size passes manifest_of, and only its
    // digest can differ.
    const std::string checked = "<CompositionPlaylist/>";
    const std::string other = "<CompositionPlaylist!>";
    // With moved true, the phase treats the document as moved while read, whatever its digests
    // say.
    const auto held = [&](const std::string& bytes, bool moved) {
        return package::digest_document(bytes, true, false, moved);
    };
    using Change = std::function<void(MadePackage&)>;
    const struct Case {
        const char* name;
        Change change;
        std::string error;  // empty: verified; "{}" stands for the file's path
        HashFileStatus status;
    } cases[] = {
        {"a document read, then deleted",
         [&](MadePackage& pkg) {
             // A document that was read is verified from the digests of its bytes. manifest_of
             // does not look for it again, so deleting the file afterwards changes nothing.
             pkg.input.checked_documents["cpl"] = held(checked, false);
             fs::remove(pkg.input.paths["cpl"]);
         },
         "", HashFileStatus::Verified},
        {"a document read, then rewritten to match",
         [&](MadePackage& pkg) { pkg.input.checked_documents["cpl"] = held(other, false); },
         "Hash mismatch for cpl ({}): expected", HashFileStatus::Failed},
        {"a document that moved under its read",
         [&](MadePackage& pkg) { pkg.input.checked_documents["cpl"] = held(checked, true); },
         "'{}' changed while it was read; verify it again when nothing writes to the package",
         HashFileStatus::Failed},
        {"a track file the header checks could not read",
         [](MadePackage& pkg) { pkg.input.header_unread.insert("cpl"); },
         "'{}' could not be read by its header checks; it is not verified", HashFileStatus::Failed},
        {"a track file whose header ranges hold other bytes now",
         [&](MadePackage& pkg) {
             // Records the range at offset 0 with the other bytes. The file still holds the
             // checked bytes, so the hasher finds different bytes there and reports a change since
             // the header checks.
             storage::RangeRecorder recorder;
             recorder.add(0, other.data(), other.size());
             pkg.input.header_ranges["cpl"] = recorder.finish();
         },
         "'{}' changed between its header checks and its digest; verify it again when nothing "
         "writes to the package",
         HashFileStatus::Failed},
    };
    // Every case starts from a fresh package whose CPL.xml holds the checked bytes with a correct
    // digest, then applies its change.
    for (const Case& c : cases) {
        MadePackage pkg;
        pkg.add("cpl", "CPL.xml", checked);
        c.change(pkg);
        const Outcome out = run(pkg.input, 2);
        ASSERT_EQ(out.entries.size(), 1u) << c.name;
        EXPECT_EQ(out.entries[0].status, c.status) << c.name;
        if (c.error.empty()) {
            // The message streams errors[0] only on failure, that is, only when errors is not
            // empty.
            EXPECT_TRUE(out.errors.empty()) << c.name << ": " << out.errors[0];
            continue;
        }
        ASSERT_EQ(out.errors.size(), 1u) << c.name;
        std::string expected = c.error;
        expected.replace(expected.find("{}"), 2, pkg.input.paths["cpl"].string());
        // starts_with is used because a hash mismatch message continues with both digests.
        EXPECT_TRUE(out.errors[0].starts_with(expected)) << c.name << ": " << out.errors[0];
    }
}

// A file missing at the digest is the manifest's when the manifest reported it; one it did not
// report was there for the checks, and its absence is a finding of its own.
TEST(DigestPhase, AFileGoneSinceTheChecksIsNamed) {
    // "here" verifies. "absent" was reported by the structure pass, so without the disk-check flag
    // it yields no finding. "gone" was not reported, so its absence is a finding of its own.
    MadePackage pkg;
    pkg.add("here", "here.mxf", "present");
    pkg.add("gone", "gone.mxf", "deleted after the checks");
    pkg.add("absent", "absent.mxf", "never there");
    fs::remove(pkg.input.paths["gone"]);
    fs::remove(pkg.input.paths["absent"]);
    pkg.input.checks_reported = {"absent"};
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(pkg.input, tracker, 4);
    const auto findings = digest_findings(result, false);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "PELVANE:Package/FileChangedDuringHash");
    EXPECT_EQ(findings[0].severity, diagnostics::IssueSeverity::Error);
    // The finding's context names the asset, so it can be matched to the PKL entry.
    EXPECT_EQ(findings[0].context.at("asset_uuid"), "gone");
    EXPECT_EQ(findings[0].message, "'" + pkg.input.paths["gone"].string() +
                                       "' was present for the package's checks and is missing at "
                                       "its digest; verify it again when nothing writes to the "
                                       "package");
}

}  // namespace
}  // namespace pelvane::validation
