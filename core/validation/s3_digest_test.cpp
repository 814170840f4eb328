// Digests of a package read where it lies in S3 (moto on loopback): the same findings as the
// local copy, and the faults only an object store has (missing and replaced objects, answers
// that are not the part asked, versions other than the header checks read, from the loopback
// stand-in).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "core/package/input.hpp"
#include "core/storage/test_support.hpp"
#include "core/validation/digest_findings.hpp"
#include "core/validation/digest_input.hpp"
#include "core/validation/file_hasher.hpp"
#include "core/validation/structure_pass.hpp"

namespace pelvane::validation {
namespace {

using nlohmann::json;
using storage::ObjectReadFailure;
using storage::ObjectSource;
using storage::testing::MotoServer;
using storage::testing::TempDir;
namespace fs = std::filesystem;

const fs::path kSample = storage::testing::source_path("examples/sample-imp");
const std::string kMxfId = "7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304";
const std::string kCplId = "3a8d80e8-80ab-4152-be80-3ba86c032ead";
const std::string kMxfName = "ST2067-203_audio_track_file__compliant.mxf";
const std::string kCplName = "CPL_3a8d80e8-80ab-4152-be80-3ba86c032ead.xml";
// A prefix with a space and letters outside ASCII, as real delivery folders have.
const std::string kPrefix = "deliveries/Ünïcode title 01";

class S3DigestTest : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

// The sample package under `prefix`, less the objects named in `leave_out`, with `replace`
// giving other bodies to some.
json package_objects(const std::string& prefix, const std::set<std::string>& leave_out = {},
                     const std::map<std::string, std::string>& replace = {}) {
    json objects = json::array();
    for (const auto& entry : fs::directory_iterator(kSample)) {
        const std::string name = entry.path().filename().string();
        if (leave_out.contains(name)) continue;
        json object{{"key", prefix + "/" + name}};
        if (auto it = replace.find(name); it != replace.end()) {
            object["body"] = it->second;
        } else {
            object["body_file"] = entry.path().string();
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

struct PhaseOutcome {
    std::vector<diagnostics::ValidationIssue> findings;
    std::vector<HashFileSnapshot> progress;
};

DigestPhaseInput remote_input(const storage::Environment& env, const std::string& prefix) {
    auto files = package::read_package_input("s3://media/" + prefix + "/", env);
    EXPECT_TRUE(files) << (files ? "" : files.error().message());
    auto model = package::parse_package(*files);
    EXPECT_TRUE(model) << prefix;
    return digest_input(*model, env);
}

PhaseOutcome run_phase(const DigestPhaseInput& input, std::uint64_t concurrency) {
    HashProgressTracker tracker;
    const auto result = validate_file_hashes_parallel(input, tracker, concurrency);
    return PhaseOutcome{digest_findings(result, false), tracker.snapshot()};
}

std::vector<std::string> messages(const PhaseOutcome& outcome) {
    std::vector<std::string> out;
    for (const auto& f : outcome.findings) out.push_back(f.code + " " + f.message);
    return out;
}

TEST_F(S3DigestTest, ObjectsAreHashedWithTheFindingsOfLocalFiles) {
    json seed{{"buckets", {{"media", package_objects(kPrefix + "/good")}}}};
    for (auto& o : package_objects(kPrefix + "/bad", {kCplName}, {{kMxfName, "not the essence"}}))
        seed["buckets"]["media"].push_back(o);
    MotoServer moto(seed);
    TempDir home;
    const storage::Environment env = moto.env(home.path());

    // Parts much smaller than the essence, so one object is several ranged reads in flight.
    for (const std::uint64_t concurrency : {1u, 8u}) {
        DigestPhaseInput input = remote_input(env, kPrefix + "/good");
        input.read_plan = ObjectReadPlan{64 * 1024, 3};
        ASSERT_TRUE(input.objects);
        const PhaseOutcome outcome = run_phase(input, concurrency);
        EXPECT_TRUE(outcome.findings.empty()) << ::testing::PrintToString(messages(outcome));
        ASSERT_EQ(outcome.progress.size(), 2u);
        for (const auto& entry : outcome.progress) {
            EXPECT_EQ(entry.status, HashFileStatus::Verified) << entry.name;
            EXPECT_EQ(entry.bytes_done, entry.total) << entry.name;
        }
    }

    DigestPhaseInput bad = remote_input(env, kPrefix + "/bad");
    bad.read_plan = ObjectReadPlan{64 * 1024, 3};
    const auto found = messages(run_phase(bad, 8));
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    // Smallest first: the missing CPL is tried before the shortened essence.
    EXPECT_EQ(found[0], "FILE-HASH-ERROR Missing file for " + kCplId + ": s3://media/" + kPrefix +
                            "/bad/" + kCplName);
    EXPECT_TRUE(found[1].starts_with("FILE-HASH-ERROR Hash mismatch for " + kMxfId + " (s3://"))
        << found[1];
}

// An object replaced after its first part was read is not hashed as a mix of two versions: it
// changed during its digest, as a local file can.
TEST_F(S3DigestTest, AnObjectReplacedDuringTheReadIsNeverVerified) {
    MotoServer moto(json{{"buckets", {{"media", package_objects(kPrefix)}}}});
    TempDir home;
    const storage::Environment env = moto.env(home.path());
    DigestPhaseInput input = remote_input(env, kPrefix);
    input.read_plan = ObjectReadPlan{64 * 1024, 1};

    // Between the first and second part of the essence, put a new body under its key.
    class Replacing final : public ObjectSource {
      public:
        Replacing(std::shared_ptr<const ObjectSource> inner, const MotoServer& moto)
            : inner_(std::move(inner)), moto_(moto) {}
        std::expected<storage::ObjectRange, ObjectReadFailure> read(
            const std::string& key, std::uint64_t offset, std::uint64_t length,
            const std::optional<std::string>& if_match,
            const std::optional<storage::ListedSize>& listed) const override {
            if (key.ends_with(".mxf") && offset > 0 && !replaced_.exchange(true)) {
                const auto done = storage::testing::run_command(
                    {storage::testing::test_python(), "-c",
                     "import sys, boto3\n"
                     "boto3.client('s3', endpoint_url=sys.argv[1], region_name='us-east-1',"
                     " aws_access_key_id=sys.argv[2], aws_secret_access_key=sys.argv[3])"
                     ".put_object(Bucket='media', Key=sys.argv[4], Body=b'replaced')\n",
                     moto_.endpoint(), moto_.keys()["access_key_id"],
                     moto_.keys()["secret_access_key"], key},
                    std::chrono::seconds(60));
                EXPECT_TRUE(done.has_value());
            }
            return inner_->read(key, offset, length, if_match, listed);
        }

      private:
        std::shared_ptr<const ObjectSource> inner_;
        const MotoServer& moto_;
        mutable std::atomic<bool> replaced_ = false;
    };
    input.objects = std::make_shared<Replacing>(input.objects, moto);

    const auto found = messages(run_phase(input, 1));
    ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], "PELVANE:Package/FileChangedDuringHash 's3://media/" + kPrefix + "/" +
                            kMxfName +
                            "' changed while its digest was computed; verify it again when "
                            "nothing writes to the package");
}

// The stand-in serves a track file's first read (the header checks') from one folder and later
// reads from another, of the same size: good bytes then bytes whose operational pattern is not
// OP1a, or the other way round, the packing list made for the later ones. The digest asks for
// the version the header checks read and never verifies another, whether the store refuses it
// (412) or ignores If-Match; a change after the digest's first part is one during the digest.
TEST_F(S3DigestTest, ATrackFileChangedAfterItsHeaderReadIsNeverVerified) {
    std::string good;
    {
        std::ifstream in(kSample / kMxfName, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string bad = good;
    bad[84 + 12] = 0x02;  // byte 12 of the operational pattern label: OP2a
    const auto sha1 = [](const std::string& bytes) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
        return base64_encode(std::span<const std::uint8_t>(digest, length));
    };
    const std::string location = "pkg/" + kMxfName + "'";
    const std::string between =
        " changed between its header checks and its digest; verify it again when nothing writes "
        "to the package";
    const std::string during =
        " changed while its digest was computed; verify it again when nothing writes to the "
        "package";
    const struct {
        std::string bucket;
        const std::string* first;
        const std::string* later;
        std::string change;  // empty: verified
    } rows[] = {
        {"plain", &good, &bad, ""},
        {"swap-mxf", &good, &bad, between},
        {"swap-mxf", &bad, &good, between},
        {"swap-blind-mxf", &good, &bad, between},
        {"swap-late-mxf", &good, &bad, during},
    };
    for (const auto& row : rows) {
        TempDir first;
        TempDir later;
        for (const auto& entry : fs::directory_iterator(kSample))
            fs::copy_file(entry.path(), first.path() / entry.path().filename());
        first.write(kMxfName, *row.first);
        later.write(kMxfName, *row.later);
        const std::string pkl = "PKL_15e778c6-e524-4425-bc55-55ca602d84f9.xml";
        std::string pkl_text;
        {
            std::ifstream in(kSample / pkl, std::ios::binary);
            pkl_text.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string made_for = row.bucket == "plain" ? *row.first : *row.later;
        pkl_text.replace(pkl_text.find(sha1(good)), sha1(good).size(), sha1(made_for));
        first.write(pkl, pkl_text);

        const storage::testing::HostileStore store(first.path().string(), later.path().string());
        TempDir home;
        const storage::Environment env = store.env(home.path());
        auto files = package::read_package_input("s3://" + row.bucket + "/pkg", env);
        ASSERT_TRUE(files && files->objects) << row.bucket;
        auto model = package::parse_package(*files);
        ASSERT_TRUE(model) << row.bucket;
        StorageHandOff seen;
        validate_package_structure_with_cpl_validator(*model, &*files->objects, {}, false, &seen);
        ASSERT_TRUE(seen.header_reads.versions.contains(kMxfId)) << row.bucket;
        DigestPhaseInput input = digest_input(*model, *files->objects);
        input.header_versions = seen.header_reads.versions;
        input.read_plan = ObjectReadPlan{64 * 1024, 1};

        const auto found = messages(run_phase(input, 1));
        if (row.change.empty()) {
            EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << row.bucket << ::testing::PrintToString(found);
        EXPECT_EQ(found[0], "PELVANE:Package/FileChangedDuringHash 's3://" + row.bucket + "/" +
                                location + row.change)
            << row.bucket;
    }
}

// The digest's reads share the client's checks: an answer that is not the part asked, or a
// refusal of a part that the listing says is there, is a read failure of the object, never a
// digest of other bytes (or of none).
TEST_F(S3DigestTest, AnAnswerThatIsNotThePartAskedIsAReadFailure) {
    TempDir package;
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 509);
    package.write("track.mxf", bytes);
    const storage::testing::HostileStore store(package.path().string());
    TempDir home;
    const auto client =
        storage::S3Client::from_config(storage::AwsConfig::load(store.env(home.path())));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    const std::string expected = base64_encode(std::span<const std::uint8_t>(digest, length));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", ""},
        {"refuse-mxf", "the store refused the range 0-65535 of an object listed at 200000 bytes"},
        {"range-start-mxf",
         "response error: ranged read of s3://range-start-mxf/pkg/track.mxf returned bytes "
         "0-65535/200000 for 65536-131071"},
    };
    for (const auto& [bucket, error] : cases) {
        const auto objects = storage::s3_object_source(client, bucket);
        HashProgressTracker tracker;
        const HashFileHandle progress =
            tracker.register_file("track.mxf", 0, DigestAlgorithm::Sha1);
        const DigestJob job{"id",
                            "s3://" + bucket + "/pkg/track.mxf",
                            expected,
                            DigestAlgorithm::Sha1,
                            "pkg/track.mxf",
                            {},
                            bytes.size()};
        FileHasher hasher;
        const auto result = hasher.verify_object(job, progress, *objects, ObjectReadPlan{65536, 1});
        if (error.empty()) {
            EXPECT_FALSE(result) << bucket << ": " << result->message();
            continue;
        }
        ASSERT_TRUE(result && result->is<FileValidationError::Io>()) << bucket;
        EXPECT_EQ(std::get<FileValidationError::Io>(result->value).message, error) << bucket;
    }
}

}  // namespace
}  // namespace pelvane::validation
