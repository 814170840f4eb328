// `pelvane validate` on packages in S3 (moto on loopback) against the same packages in folders:
// the same findings wherever a package lies, paths aside, with and without digests and disk
// checks; and a package with missing track files is never valid on S3.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::cli {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

const std::string kPrefix =
    "deliveries/\xC3\x9Cn\xC3\xAF"
    "code title 01";
const std::string kSampleCpl = "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml";
const std::string kSampleMxf = "ST2067-203_audio_track_file__compliant.mxf";
// An object the asset map does not list, named with a space, "%", "+" and a bidi override.
const std::string kUnlistedName = "notes +100% \xE2\x80\xAE.txt";

// A package as it lies in a folder; under "{prefix}/{name}" in the bucket the same files, and
// the markers of its subfolders, which only an object store has.
struct Variant {
    std::string name;
    std::string source;  // the package copied, less its track files
    std::function<void(const fs::path&)> edit;
    std::set<std::string> disk_codes;    // findings only the storage checks make
    std::set<std::string> always_codes;  // findings made with --skip-disk-checks too
    bool with_tracks = false;            // its track files are kept
};

// The SHA-1 of `bytes` in Base64, as a packing list gives it.
std::string sha1_base64(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, length));
    return text;
}

// The track file's partition pack key broken in one byte, its packing list's digest made to
// match, so only the header checks can tell.
void break_partition_key(const fs::path& dir) {
    const fs::path track = dir / kSampleMxf;
    std::string bytes = testing::read_file(track);
    const std::string old_digest = sha1_base64(bytes);
    bytes[5] = static_cast<char>(bytes[5] ^ 0xFF);
    testing::write_file(track, bytes);
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("PKL_")) {
            testing::replace_in(entry.path(), old_digest, sha1_base64(bytes));
        }
    }
}

const std::vector<Variant> kVariants = {
    // A real package whose track files are absent, and whose packing list gives its CPL and OPL
    // other sizes than theirs.
    {"real",
     "cli/testdata/packages/meridian-without-essence",
     [](const fs::path&) {},
     {"ST2067-2:2020:8.3/FileNotFound", "ST2067-2:2020:8.3/SizeMismatch"},
     {}},
    // Its one track file absent; the CPL's digest is verified.
    {"sample",
     "examples/sample-imp",
     [](const fs::path&) {},
     {"ST2067-2:2020:8.3/FileNotFound"},
     {}},
    {"faults",
     "examples/sample-imp",
     [](const fs::path& dir) {
         testing::write_file(dir / kSampleCpl, testing::read_file(dir / kSampleCpl) + "\n");
         testing::replace_in(dir / "ASSETMAP.xml", "<Path>" + kSampleMxf + "</Path>",
                             "<Path>../" + kSampleMxf + "</Path></Chunk><Chunk><Path>/" +
                                 kSampleMxf + "</Path></Chunk><Chunk><Path>" + kSampleMxf +
                                 "</Path>");
         testing::write_file(dir / kUnlistedName, "not in the asset map");
         fs::create_directories(dir / "sub");
         testing::write_file(dir / "sub" / "deeper.mxf", "in a subfolder");
         // A package nested in a subfolder whose key sorts before the outer asset map's.
         fs::create_directories(dir / "A");
         fs::copy_file(testing::source_path("examples/ht-imp/ASSETMAP.xml"),
                       dir / "A" / "ASSETMAP.xml");
     },
     {"ST2067-2:2020:8.3/FileNotFound", "ST2067-2:2020:8.3/SizeMismatch",
      "PELVANE:Package/UnlistedEssence"},
     {"PELVANE:Package/PathTraversal"}},
    // A real package with its track files: the header pass reads them from the store.
    {"tracks",
     "examples/ht-imp",
     [](const fs::path&) {},
     {"PELVANE:Mxf/EssenceContainersDetected"},
     {},
     true},
    {"broken-header",
     "examples/sample-imp",
     break_partition_key,
     {"PELVANE:Mxf/PartitionPackParseFailed", "PELVANE:Mxf/RegXmlConversionFailed",
      "ST377-1:2011:5/NotMxf"},
     {},
     true},
};

json seed_of(const fs::path& root, const Variant& variant) {
    json objects = json::array();
    const fs::path dir = root / variant.name;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string key =
            kPrefix + "/" + variant.name + "/" + fs::relative(entry.path(), dir).string();
        if (entry.is_directory()) {
            objects.push_back({{"key", key + "/"}, {"body", ""}});
        } else {
            objects.push_back({{"key", key}, {"body_file", entry.path().string()}});
        }
    }
    return {{"buckets", {{"media", objects}}}};
}

// The report's findings, paths of the local root written as the S3 location, without the time.
json validation_of(const testing::RunResult& run, const std::string& local_root,
                   const std::string& location) {
    std::string text = run.out;
    if (!local_root.empty()) {
        for (auto at = text.find(local_root); at != std::string::npos;
             at = text.find(local_root, at + location.size())) {
            text.replace(at, local_root.size(), location);
        }
    }
    json report = json::parse(text, nullptr, false);
    if (report.is_discarded() || !report.contains("validation")) return json();
    report["validation"].erase("timestamp");
    return report["validation"];
}

std::set<std::string> codes_of(const json& findings) {
    std::set<std::string> codes;
    for (const char* list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : findings.value(list, json::array())) {
            codes.insert(finding.value("code", ""));
        }
    }
    return codes;
}

bool has_message(const json& findings, const std::string& code, const std::string& start) {
    for (const char* list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : findings.value(list, json::array())) {
            if (finding.value("code", "") == code &&
                finding.value("message", "").starts_with(start)) {
                return true;
            }
        }
    }
    return false;
}

class S3StorageChecksE2e : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

void PrintTo(const Variant& variant, std::ostream* out) {
    *out << variant.name;
}

// Each variant its own ctest entry and its own store.
class S3StorageChecksVariants : public S3StorageChecksE2e,
                                public ::testing::WithParamInterface<Variant> {};

TEST_P(S3StorageChecksVariants, SameFindingsAsFromTheFolder) {
    const Variant& variant = GetParam();
    storage::testing::TempDir packages;
    const fs::path root = fs::canonical(packages.path());
    const fs::path dir = root / variant.name;
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(testing::source_path(variant.source))) {
        if (!variant.with_tracks && entry.path().extension() == ".mxf") continue;
        fs::copy_file(entry.path(), dir / entry.path().filename());
    }
    variant.edit(dir);
    storage::testing::MotoServer moto(seed_of(root, variant));
    storage::testing::TempDir home;
    testing::RunOptions options;
    for (const auto& [name, value] : moto.env(home.path()).vars)
        options.env.emplace_back(name, value);

    const std::vector<std::vector<std::string>> flag_sets = {
        {}, {"--skip-hashes"}, {"--skip-disk-checks"}, {"--skip-disk-checks", "--skip-hashes"}};
    const std::string local = dir.string();
    const std::string location = "s3://media/" + kPrefix + "/" + variant.name;
    for (const auto& flags : flag_sets) {
        const std::string label = variant.name + " " + ::testing::PrintToString(flags);
        std::vector<std::string> args = {"validate", "", "-f", "json"};
        args.insert(args.end(), flags.begin(), flags.end());
        args[1] = local;
        const auto from_folder = testing::run_pelvane(args, options);
        args[1] = location;
        const auto from_s3 = testing::run_pelvane(args, options);
        EXPECT_EQ(from_s3.status, 0) << label << from_s3.err;
        const json expected = validation_of(from_folder, local, location);
        const json found = validation_of(from_s3, "", location);
        ASSERT_FALSE(found.is_null()) << label << from_s3.out << from_s3.err;
        EXPECT_EQ(found, expected) << label;
        // A location that names the asset map itself stands for its folder.
        args[1] = location + "/ASSETMAP.xml";
        EXPECT_EQ(validation_of(testing::run_pelvane(args, options), "", location), expected)
            << label << " naming the asset map";

        const bool disk =
            std::find(flags.begin(), flags.end(), "--skip-disk-checks") == flags.end();
        const bool digests = std::find(flags.begin(), flags.end(), "--skip-hashes") == flags.end();
        const auto codes = codes_of(found);
        for (const auto& code : variant.always_codes)
            EXPECT_TRUE(codes.contains(code)) << label << code;
        for (const auto& code : variant.disk_codes) {
            EXPECT_EQ(codes.contains(code), disk) << label << " " << code;
        }
        // Without the manifest, the digest phase's own missing-file results stay.
        EXPECT_EQ(has_message(found, "FILE-HASH-ERROR", "Missing file for "),
                  !variant.with_tracks && !disk && digests)
            << label;
        if (variant.name == "faults" && disk) {
            EXPECT_TRUE(has_message(found, "PELVANE:Package/UnlistedEssence",
                                    "File '" + kUnlistedName + "' is present"))
                << label;
        }
    }

    if (variant.with_tracks) return;
    // Missing track files fail the package on S3 as from its folder, digests or not.
    const auto summary = testing::run_pelvane({"validate", location, "--skip-hashes"}, options);
    EXPECT_EQ(summary.status, 1) << variant.name << summary.out << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("Missing file for asset ")) << variant.name;
    if (variant.name == "faults") {
        // Names from the store reach the terminal escaped.
        EXPECT_THAT(summary.out, HasSubstr("File 'notes +100% \\u{202e}.txt' is present"));
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, S3StorageChecksVariants, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pelvane::cli
