// The S3 back end against moto on loopback, with moto verifying every SigV4 signature.
#include "core/storage/s3_storage.hpp"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/http.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

using nlohmann::json;
using testing::MotoServer;
using testing::TempDir;

// Every test below runs under this fixture, so a call that never returns ends the process after
// 300 seconds instead of blocking the whole run.
class S3Test : public ::testing::Test {
  protected:
    // A hard bound on the test: the process dies, and moto with it, if anything hangs.
    void SetUp() override { alarm(300); }
    // Cancels the pending alarm so that it cannot fire during a later test.
    void TearDown() override { alarm(0); }
};

// Builds each storage from the environment through AwsConfig::load. S3Storage::create as shown
// always returns a storage, so the abort only covers its error branch.
S3Storage storage_for(const Environment& env) {
    auto storage = S3Storage::create(S3Client::from_config(AwsConfig::load(env)));
    if (!storage) std::abort();
    return std::move(*storage);
}

// Keeps the listing's order and drops size and is_file, so matchers compare plain strings.
std::vector<std::string> paths_of(const std::vector<Entry>& entries) {
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(e.path);
    return paths;
}

// Media's keys show the prefix rules. "pkg/" matches five keys, "pkg" adds pkg-old/x.xml and
// pkg.xml, and "" adds other/y.xml. The "empty" bucket has no objects at all.
const json package_seed = {
    {"buckets",
     {{"media",
       {{{"key", "pkg/ASSETMAP.xml"}, {"body", "<AssetMap/>"}},
        {{"key", "pkg/sub dir/CPL ?#.xml"}, {"body", "<CompositionPlaylist/>"}},
        {{"key", "pkg/video.mxf"}, {"body", "0123456789"}},
        {{"key", "pkg/folder/"}, {"body", ""}},
        {{"key", "pkg-old/x.xml"}, {"body", "<old/>"}},
        {{"key", "pkg.xml"}, {"body", "<top/>"}},
        {{"key", "other/y.xml"}, {"body", "<y/>"}},
        {{"key", "pkg/latin1.xml"}, {"body_hex", "3c613ee93c2f613e"}}}},
      {"empty", json::array()}}}};

TEST_F(S3Test, ListsEveryDepthUnderThePrefixAndReadsObjects) {
    MotoServer moto(package_seed);
    TempDir home;
    S3Storage s3 = storage_for(moto.env(home.path()));

    // StorageUri takes the path first, then the bucket, then the scheme.
    auto entries = s3.list(StorageUri{"pkg/", "media", Scheme::S3});
    ASSERT_TRUE(entries) << entries.error().message();
    // The zero-byte "pkg/folder/" key is listed as an object of its own, and keys below "sub dir/"
    // are listed too. list makes no directories out of a flat listing.
    EXPECT_THAT(
        paths_of(*entries),
        ::testing::UnorderedElementsAre(
            "s3://media/pkg/ASSETMAP.xml", "s3://media/pkg/sub dir/CPL ?#.xml",
            "s3://media/pkg/video.mxf", "s3://media/pkg/folder/", "s3://media/pkg/latin1.xml"));
    // list sets is_file on every entry and takes each size from the listing, so video.mxf's
    // ten-byte body gives 10.
    for (const auto& e : *entries) {
        EXPECT_TRUE(e.is_file);
        if (e.path.ends_with("video.mxf")) {
            EXPECT_EQ(e.size, 10u);
        }
    }
    // A prefix without "/" is a plain string prefix.
    auto loose = s3.list(StorageUri{"pkg", "media", Scheme::S3});
    ASSERT_TRUE(loose);
    // The five "pkg/" keys plus pkg-old/x.xml and pkg.xml make 7.
    EXPECT_EQ(loose->size(), 7u);
    auto whole = s3.list(StorageUri{"", "media", Scheme::S3});
    ASSERT_TRUE(whole);
    // All eight keys in media, other/y.xml included.
    EXPECT_EQ(whole->size(), 8u);

    // The space, '?' and '#' must travel encoded in the request path, or the key would be cut at
    // the query or fragment and miss the object.
    auto text = s3.read_to_string(StorageUri{"pkg/sub dir/CPL ?#.xml", "media", Scheme::S3});
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, "<CompositionPlaylist/>");

    auto latin1 = s3.read_to_string(StorageUri{"pkg/latin1.xml", "media", Scheme::S3});
    // That body is seeded from hex and fails is_valid_utf8, so read_to_string refuses it after a
    // successful GetObject.
    ASSERT_FALSE(latin1);
    // Worded as for a local file, with the object's location.
    EXPECT_EQ(latin1.error().message(),
              "backend error: non-UTF-8 contents: s3://media/pkg/latin1.xml");
    // An object that is not there names no file, as a local file does.
    auto missing = s3.read_to_string(StorageUri{"pkg/none.xml", "media", Scheme::S3});
    ASSERT_FALSE(missing);
    // read_to_string turns a 404 into IoError::from_errno(ENOENT), whose message is the system's
    // text for that errno.
    EXPECT_EQ(missing.error().message(), "IO: No such file or directory (os error 2)");
}

TEST_F(S3Test, EmptyListingsAndServiceErrors) {
    MotoServer moto(package_seed);
    TempDir home;
    S3Storage s3 = storage_for(moto.env(home.path()));
    // An empty bucket and a prefix with no keys both succeed with no entries: the single
    // untruncated page ends the loop after an empty repeat check.
    auto empty_bucket = s3.list(StorageUri{"", "empty", Scheme::S3});
    ASSERT_TRUE(empty_bucket);
    EXPECT_TRUE(empty_bucket->empty());
    auto no_match = s3.list(StorageUri{"nothing/", "media", Scheme::S3});
    ASSERT_TRUE(no_match);
    EXPECT_TRUE(no_match->empty());

    auto no_bucket = s3.list(StorageUri{"pkg/", "no-such-bucket", Scheme::S3});
    // A missing bucket fails with no reason of its own, so only the short text of the failure
    // class follows list's "S3 ListObjectsV2: " prefix.
    ASSERT_FALSE(no_bucket);
    EXPECT_EQ(no_bucket.error().message(), "backend error: S3 ListObjectsV2: service error");

    // moto checks the signature: a wrong secret is refused.
    Environment wrong = moto.env(home.path());
    wrong.vars["AWS_SECRET_ACCESS_KEY"] = "not-the-secret";
    // The refused signature gives the same message as the missing bucket, so the message does not
    // tell the two apart.
    auto refused = storage_for(wrong).list(StorageUri{"pkg/", "media", Scheme::S3});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "backend error: S3 ListObjectsV2: service error");

    // check_location refuses File before any worker thread or request.
    auto file = s3.list(StorageUri{"/data", std::nullopt, Scheme::File});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().message(), "unsupported scheme: File");
    // A URI without a bucket is refused before any request, and read_to_string words it the same
    // way as list.
    auto no_bucket_uri = s3.read_to_string(StorageUri{"k", std::nullopt, Scheme::S3});
    ASSERT_FALSE(no_bucket_uri);
    EXPECT_EQ(no_bucket_uri.error().message(), "invalid URI: s3 URI missing bucket");
}

TEST_F(S3Test, ListingFollowsContinuationTokensOverThreePages) {
    const json seed = {
        {"buckets",
         {{"big", {{{"key", "pkg/obj-{n:05d}.xml"}, {"body", "<x/>"}, {"repeat", 2100}}}}}}};
    MotoServer moto(seed);
    TempDir home;
    const Environment env = moto.env(home.path());

    const S3Client client = S3Client::from_config(AwsConfig::load(env));
    std::optional<std::string> token;
    std::vector<std::size_t> page_sizes;
    // The loop stops after five pages, so a listing that never ends fails the page-size check
    // rather than hanging. 2100 keys at kListPageKeys = 1000 give pages of 1000, 1000 and 100.
    for (int page = 0; page < 5; ++page) {
        auto result = client.list_objects_v2("big", "pkg/", token);
        ASSERT_TRUE(result) << failure_text(result.error());
        page_sizes.push_back(result->contents.size());
        if (!result->is_truncated.value_or(false)) break;
        ASSERT_TRUE(result->next_continuation_token);
        token = result->next_continuation_token;
    }
    EXPECT_EQ(page_sizes, (std::vector<std::size_t>{1000, 1000, 100}));

    // list follows the tokens itself and appends pages in the order they come, so the entries stay
    // in S3's ascending key order across page boundaries.
    auto entries = storage_for(env).list(StorageUri{"pkg/", "big", Scheme::S3});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2100u);
    EXPECT_EQ(entries->front().path, "s3://big/pkg/obj-00000.xml");
    EXPECT_EQ(entries->back().path, "s3://big/pkg/obj-02099.xml");
    EXPECT_TRUE(std::is_sorted(entries->begin(), entries->end(),
                               [](const Entry& a, const Entry& b) { return a.path < b.path; }));
}

TEST_F(S3Test, KeysWithPlusPercentAndNonAsciiReadTheRightObject) {
    // "+" must not be read as a space. "100%25" and "100%" are distinct keys that one decode too
    // many or too few would confuse.
    const json seed = {{"buckets",
                        {{"media",
                          {{{"key", "pkg/a+b.xml"}, {"body", "<plus/>"}},
                           {{"key", "pkg/a b.xml"}, {"body", "<space/>"}},
                           {{"key", "pkg/caf\u00e9 \u6620\u753b.xml"}, {"body", "<unicode/>"}},
                           {{"key", "pkg/100%25.xml"}, {"body", "<percent/>"}},
                           {{"key", "pkg/100%.xml"}, {"body", "<raw-percent/>"}}}}}}};
    MotoServer moto(seed);
    TempDir home;
    S3Storage s3 = storage_for(moto.env(home.path()));
    auto entries = s3.list(StorageUri{"pkg/", "media", Scheme::S3});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 5u);
    const std::map<std::string, std::string> expected = {
        {"pkg/a+b.xml", "<plus/>"},
        {"pkg/a b.xml", "<space/>"},
        {"pkg/caf\u00e9 \u6620\u753b.xml", "<unicode/>"},
        {"pkg/100%25.xml", "<percent/>"},
        {"pkg/100%.xml", "<raw-percent/>"}};
    // Each key must be listed exactly as stored and must read back its own body, not its
    // neighbour's.
    for (const auto& [key, body] : expected) {
        EXPECT_THAT(paths_of(*entries), ::testing::Contains("s3://media/" + key));
        auto text = s3.read_to_string(StorageUri{key, "media", Scheme::S3});
        ASSERT_TRUE(text) << key << ": " << text.error().message();
        EXPECT_EQ(*text, body) << key;
    }
}

// moto encodes the listing's names when asked; each of these keys would otherwise be lost to XML,
// changed by it, or shown raw. Listed and read back byte for byte under a prefix that is
// encoded itself.
TEST_F(S3Test, KeysWithControlsAndFormattingCharactersAreListedAndReadByteExact) {
    // The prefix carries a space, '+' and '%' of its own, so it is encoded in the request as well.
    const std::string prefix = "pkg/odd dir+%/";
    // Control bytes, multi-byte formatting characters, and text that looks like percent escapes
    // beside a raw control. A double decode or a display-only rewrite would change any of these
    // names.
    const std::vector<std::string> names = {
        "100%.xml",
        "a+b.xml",
        "a b.xml",
        "esc\x1b[2J.xml",
        "tab\t.xml",
        "del\x7f.xml",
        "c1\xc2\x9b.xml",
        "bidi\xe2\x80\xae.xml",
        "fffd\xef\xbf\xbd.xml",
        "mixed %1B+%2B \x1b.xml",
    };
    json objects = json::array();
    for (std::size_t i = 0; i < names.size(); ++i)
        objects.push_back({{"key", prefix + names[i]}, {"body", "<n" + std::to_string(i) + "/>"}});
    // This sibling shares the prefix up to "dir+%" but not the "/", so it must not show up among
    // the entries.
    objects.push_back({{"key", "pkg/odd dir+%-sibling.xml"}, {"body", "<s/>"}});
    MotoServer moto(json{{"buckets", {{"media", objects}}}});
    TempDir home;
    const Environment env = moto.env(home.path());

    auto page = S3Client::from_config(AwsConfig::load(env)).list_objects_v2("media", prefix, {});
    ASSERT_TRUE(page) << failure_text(page.error());
    // The page's prefix comes back as the raw prefix, not in its encoded form.
    EXPECT_EQ(page->prefix, prefix);

    S3Storage s3 = storage_for(env);
    auto entries = s3.list(StorageUri{prefix, "media", Scheme::S3});
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::string> expected;
    for (const auto& name : names) expected.push_back("s3://media/" + prefix + name);
    EXPECT_THAT(paths_of(*entries), ::testing::UnorderedElementsAreArray(expected));
    // Bodies are numbered by index, so a read that reached the wrong object fails the comparison.
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto text = s3.read_to_string(StorageUri{prefix + names[i], "media", Scheme::S3});
        ASSERT_TRUE(text) << names[i] << ": " << text.error().message();
        EXPECT_EQ(*text, "<n" + std::to_string(i) + "/>") << names[i];
    }
}

TEST_F(S3Test, EndpointOverrideSources) {
    MotoServer moto(package_seed);
    // Each case's losing source points here, so choosing it wrongly makes the listing fail.
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::free_port());
    struct Case {
        std::string name;
        std::map<std::string, std::string> vars;
        std::string config;
    };
    const std::vector<Case> cases = {
        {"AWS_ENDPOINT_URL_S3 before AWS_ENDPOINT_URL",
         {{"AWS_ENDPOINT_URL_S3", moto.endpoint()}, {"AWS_ENDPOINT_URL", refused}},
         ""},
        {"AWS_ENDPOINT_URL before the profile",
         {{"AWS_ENDPOINT_URL", moto.endpoint()}},
         "[default]\nendpoint_url = " + refused + "\n"},
        {"profile endpoint_url", {}, "[default]\nendpoint_url = " + moto.endpoint() + "\n"},
        {"profile services section",
         {},
         "[default]\nservices = local\nendpoint_url = " + refused +
             "\n[services local]\ns3 =\n  endpoint_url = " + moto.endpoint() + "\n"},
    };
    for (const auto& c : cases) {
        TempDir home;
        Environment env = moto.env(home.path());
        // The endpoint that moto.env sets is removed, so only the case's own sources decide.
        env.vars.erase("AWS_ENDPOINT_URL");
        for (const auto& [k, v] : c.vars) env.vars[k] = v;
        if (!c.config.empty()) home.write(".aws/config", c.config);
        auto entries = storage_for(env).list(StorageUri{"pkg/", "media", Scheme::S3});
        ASSERT_TRUE(entries) << c.name << ": " << entries.error().message();
        // Every case that reached moto sees package_seed's five "pkg/" objects.
        EXPECT_EQ(entries->size(), 5u) << c.name;
    }
}

TEST_F(S3Test, RetriesAndBrokenPaging) {
    // "flaky" answers 503 SlowDown to its first two listings.
    const auto list_flaky = [](int attempts) {
        testing::CredentialsStub stub({{"access_key_id", "AKIDSTUB"}, {"secret_access_key", "s"}});
        TempDir home;
        Environment env = testing::isolated_env(home.path());
        env.vars["AWS_ACCESS_KEY_ID"] = "AKIDSTUB";
        env.vars["AWS_SECRET_ACCESS_KEY"] = "s";
        env.vars["AWS_ENDPOINT_URL"] = stub.endpoint();
        env.vars["AWS_MAX_ATTEMPTS"] = std::to_string(attempts);
        auto first = storage_for(env).list(StorageUri{"pkg/", "flaky", Scheme::S3});
        // The "truncated" listing is only checked in the three-attempt round.
        auto second = storage_for(env).list(StorageUri{"pkg/", "truncated", Scheme::S3});
        return std::pair{first, second};
    };
    auto [exhausted, ignored] = list_flaky(2);
    (void)ignored;
    ASSERT_FALSE(exhausted);
    EXPECT_EQ(exhausted.error().message(), "backend error: S3 ListObjectsV2: service error");

    auto [retried, truncated] = list_flaky(3);
    ASSERT_TRUE(retried) << retried.error().message();
    EXPECT_THAT(paths_of(*retried), ::testing::ElementsAre("s3://flaky/pkg/a.xml"));
    // The stub's truncated page carries no token, which list rejects before asking again.
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message(),
              "backend error: S3 ListObjectsV2: truncated page without a continuation token");
}

TEST_F(S3Test, BodyThatBreaksOff) {
    testing::CredentialsStub stub({{"access_key_id", "AKIDSTUB"}, {"secret_access_key", "s"}});
    TempDir home;
    Environment env = testing::isolated_env(home.path());
    env.vars["AWS_ACCESS_KEY_ID"] = "AKIDSTUB";
    env.vars["AWS_SECRET_ACCESS_KEY"] = "s";
    env.vars["AWS_ENDPOINT_URL"] = stub.endpoint();
    auto text =
        storage_for(env).read_to_string(StorageUri{"pkg/ASSETMAP.xml", "broken", Scheme::S3});
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message(),
              "backend error: S3 read body pkg/ASSETMAP.xml: body ended after 10 of 100 bytes");
}

// The number of CreateSession requests that the stub has answered.
int create_sessions(const testing::CredentialsStub& stub) {
    // Reads the stub's request log as a JSON array and counts the entries whose second element
    // ends in "?session=". The -1 on a failed fetch can never match an expected count.
    HttpRequest request;
    request.url = stub.endpoint() + "/requests";
    auto answer = http_send(request);
    if (!answer) return -1;
    int count = 0;
    for (const auto& entry : json::parse(answer->body)) {
        if (entry[1].get<std::string>().ends_with("?session=")) ++count;
    }
    return count;
}

TEST_F(S3Test, ExpressDirectoryBucketsUseSessionsUnlessSwitchedOff) {
    testing::CredentialsStub stub({{"access_key_id", "AKIDSTUB"}, {"secret_access_key", "s"}});
    TempDir home;
    Environment env = testing::isolated_env(home.path());
    env.vars["AWS_ACCESS_KEY_ID"] = "AKIDSTUB";
    env.vars["AWS_SECRET_ACCESS_KEY"] = "s";
    env.vars["AWS_ENDPOINT_URL"] = stub.endpoint();
    // A bucket name ending in "--x-s3" is an S3 Express directory bucket. The stub lists
    // session.xml under session auth and direct.xml without it.
    const StorageUri location{"pkg/", "pkg--use1-az4--x-s3", Scheme::S3};

    S3Storage s3 = storage_for(env);
    for (int round = 0; round < 2; ++round) {
        auto session = s3.list(location);
        ASSERT_TRUE(session) << session.error().message();
        EXPECT_THAT(paths_of(*session),
                    ::testing::ElementsAre("s3://pkg--use1-az4--x-s3/pkg/session.xml"));
    }
    // Two listings through one storage share its client's credential cache, so one session serves
    // both.
    EXPECT_EQ(create_sessions(stub), 1);  // a live session is reused

    // A session at its end is renewed before the next request.
    testing::CredentialsStub expiring({{"access_key_id", "AKIDSTUB"},
                                       {"secret_access_key", "s"},
                                       {"express_expiration", "2001-01-01T00:00:00Z"}});
    Environment expiring_env = env;
    expiring_env.vars["AWS_ENDPOINT_URL"] = expiring.endpoint();
    // This stub is given an express_expiration, and two listings then cost two CreateSession
    // requests, so the first session is not reused.
    S3Storage renewing = storage_for(expiring_env);
    for (int round = 0; round < 2; ++round) {
        auto session = renewing.list(location);
        ASSERT_TRUE(session) << session.error().message();
    }
    EXPECT_EQ(create_sessions(expiring), 2);

    // Both spellings switch sessions off, so the variable's value is read without regard to case.
    for (const char* off : {"true", "TRUE"}) {
        env.vars["AWS_S3_DISABLE_EXPRESS_SESSION_AUTH"] = off;
        auto direct = storage_for(env).list(location);
        ASSERT_TRUE(direct) << direct.error().message();
        EXPECT_THAT(paths_of(*direct),
                    ::testing::ElementsAre("s3://pkg--use1-az4--x-s3/pkg/direct.xml"));
    }
    env.vars.erase("AWS_S3_DISABLE_EXPRESS_SESSION_AUTH");
    // With the variable removed, the profile key alone must switch sessions off.
    home.write(".aws/config", "[default]\ns3_disable_express_session_auth = true\n");
    auto from_profile = storage_for(env).list(location);
    ASSERT_TRUE(from_profile) << from_profile.error().message();
    EXPECT_THAT(paths_of(*from_profile),
                ::testing::ElementsAre("s3://pkg--use1-az4--x-s3/pkg/direct.xml"));
}

TEST_F(S3Test, TlsPeersAreAlwaysVerified) {
    TempDir certs;
    const std::string cert = (certs.path() / "cert.pem").string();
    const std::string key = (certs.path() / "key.pem").string();
    ASSERT_TRUE(testing::run_command(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        std::chrono::seconds(60)));
    testing::CredentialsStub stub({{"access_key_id", "AKIDSTUB"}, {"secret_access_key", "s"}},
                                  std::pair{cert, key});
    TempDir home;
    Environment env = testing::isolated_env(home.path());
    env.vars["AWS_ACCESS_KEY_ID"] = "AKIDSTUB";
    env.vars["AWS_SECRET_ACCESS_KEY"] = "s";
    env.vars["AWS_ENDPOINT_URL"] = stub.endpoint();
    env.vars["AWS_MAX_ATTEMPTS"] = "3";

    auto untrusted = storage_for(env).list(StorageUri{"pkg/", "truncated", Scheme::S3});
    ASSERT_FALSE(untrusted);
    // Without the certificate in a trust bundle, the handshake fails before any answer and gives a
    // dispatch failure.
    EXPECT_EQ(untrusted.error().message(), "backend error: S3 ListObjectsV2: dispatch failure");

    // Trusting the self-signed certificate gets through to the stub's (broken) listing.
    env.vars["AWS_CA_BUNDLE"] = cert;
    auto trusted = storage_for(env).list(StorageUri{"pkg/", "truncated", Scheme::S3});
    ASSERT_FALSE(trusted);
    // The listing error, rather than a dispatch failure, shows that the TLS connection was made
    // with the given CA bundle.
    EXPECT_EQ(trusted.error().message(),
              "backend error: S3 ListObjectsV2: truncated page without a continuation token");
}

TEST_F(S3Test, TransportFailures) {
    TempDir home;
    Environment env = testing::isolated_env(home.path());
    env.vars["AWS_ACCESS_KEY_ID"] = "AKIDEXAMPLE";
    env.vars["AWS_SECRET_ACCESS_KEY"] = "secret";
    env.vars["AWS_ENDPOINT_URL"] = "http://127.0.0.1:" + std::to_string(testing::free_port());
    // Nothing is expected to listen on the free port, so each of the two attempts fails to
    // connect.
    env.vars["AWS_MAX_ATTEMPTS"] = "2";
    auto refused = storage_for(env).list(StorageUri{"pkg/", "media", Scheme::S3});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "backend error: S3 ListObjectsV2: dispatch failure");

    Environment none = testing::isolated_env(home.path());
    none.vars["AWS_ENDPOINT_URL"] = env.vars["AWS_ENDPOINT_URL"];
    // This environment has the endpoint but no credentials, so the request cannot be built.
    auto no_credentials = storage_for(none).list(StorageUri{"pkg/", "media", Scheme::S3});
    ASSERT_FALSE(no_credentials);
    EXPECT_EQ(no_credentials.error().message(),
              "backend error: S3 ListObjectsV2: failed to construct request");

    // A line break in a configured value would add headers of its own: nothing is sent.
    for (const char* name : {"AWS_SESSION_TOKEN", "AWS_ACCESS_KEY_ID", "AWS_REGION"}) {
        // Each copy differs from the working env only in one value with a CR LF inside.
        Environment smuggling = env;
        smuggling.vars[name] = std::string("value\r\nx-smuggled: 1");
        auto refused_early = storage_for(smuggling).list(StorageUri{"pkg/", "media", Scheme::S3});
        ASSERT_FALSE(refused_early) << name;
        // The value is refused while the request is being built, before anything goes out.
        EXPECT_EQ(refused_early.error().message(),
                  "backend error: S3 ListObjectsV2: failed to construct request")
            << name;
    }
}

}  // namespace
}  // namespace pelvane::storage
