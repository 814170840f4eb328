// The AWS configuration chain end to end: every credential source must yield keys with which
// moto accepts a signed listing.
#include "core/storage/aws_credentials.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "core/storage/s3_storage.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

using nlohmann::json;
using testing::CredentialsStub;
using testing::MotoServer;
using testing::TempDir;

// Each test in this fixture gets 300 seconds: the alarm signal's default action ends the process
// if a server or subprocess hangs, and TearDown cancels the pending alarm with alarm(0).
class ChainTest : public ::testing::Test {
  protected:
    void SetUp() override { alarm(300); }
    void TearDown() override { alarm(0); }
};

// One bucket, media, holding one object under pkg/. A successful listing of pkg/ therefore yields
// exactly one entry, which the tests check.
const json bucket_seed = {
    {"buckets", {{"media", {{{"key", "pkg/ASSETMAP.xml"}, {"body", "<AssetMap/>"}}}}}}};

// Builds the whole stack from the environment alone: the configuration, then the client, then the
// storage. A credential problem therefore surfaces as a failed listing. Failing to create the
// storage aborts, since that is a setup fault and not a result of the chain.
std::expected<std::vector<Entry>, StorageError> list_with(const Environment& env) {
    auto storage = S3Storage::create(S3Client::from_config(AwsConfig::load(env)));
    if (!storage) std::abort();
    return storage->list(StorageUri{"pkg/", "media", Scheme::S3});
}

// Lowercase hex of the SHA-1 digest, which is 20 bytes and so gives 40 characters. It names single
// sign-on cache files as the chain looks them up: by the session name ("corp") for sso-session
// profiles, and by the start URL for legacy ones.
std::string sha1_hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Resolves credentials without listing, so that a failed listing can also report the chain's own
// reason.
std::string chain_error(const Environment& env) {
    auto credentials = resolve_credentials(AwsConfig::load(env));
    return credentials ? "credentials found" : credentials.error();
}

struct Source {
    std::string name;
    // Sets up the home directory and the environment (which starts with the endpoint override
    // and nothing else) for one credential source.
    std::function<void(const TempDir& home, Environment& env)> setup;
};

// Every source runs in a fresh home and environment against the same moto server and stub. Success
// means moto accepted the signature, so each source must end with keys that moto issued.
TEST_F(ChainTest, EveryCredentialSourceSignsAcceptedRequests) {
    MotoServer moto(bucket_seed);
    const json& keys = moto.keys();
    const std::string key_id = keys["access_key_id"];
    const std::string secret = keys["secret_access_key"];
    const std::string static_keys =
        fmt::format("aws_access_key_id = {}\naws_secret_access_key = {}\n", key_id, secret);
    // The stub is given moto's long-lived keys to hand out, plus the tokens each source presents
    // to it: the container token, the cached and refresh single sign-on tokens, and the web
    // identity token written to the token files below.
    CredentialsStub stub({{"access_key_id", key_id},
                          {"secret_access_key", secret},
                          {"container_token", "container-secret"},
                          {"sso_token", "sso-secret"},
                          {"sso_refresh_token", "refresh-secret"},
                          {"web_identity_token", "eyJhbGciOi.test.token"},
                          {"role_arn", keys["role_arn"]}});

    const std::vector<Source> sources = {
        {"environment with session token",
         [&](const TempDir&, Environment& env) {
             // Temporary keys together with the session token issued for them; the refusals test
             // shows that moto checks the token along with the keys.
             env.vars["AWS_ACCESS_KEY_ID"] = keys["temp_access_key_id"];
             env.vars["AWS_SECRET_ACCESS_KEY"] = keys["temp_secret_access_key"];
             env.vars["AWS_SESSION_TOKEN"] = keys["temp_session_token"];
         }},
        {"credentials file, named profile",
         [&](const TempDir& home, Environment& env) {
             // The default profile holds wrong keys and is followed by a comment line. Success
             // proves that AWS_PROFILE selects [pelvane] and that the comment is skipped.
             home.write(".aws/credentials",
                        "[default]\naws_access_key_id = AKIAWRONG\naws_secret_access_key = x\n"
                        "# comment\n[pelvane]\n" +
                            static_keys);
             home.write(".aws/config", "[profile pelvane]\nregion = us-east-1\n");
             env.vars["AWS_PROFILE"] = "pelvane";
         }},
        {"files named by the environment",
         [&](const TempDir& home, Environment& env) {
             // write returns the path it wrote. These files live outside .aws, so only the two
             // variables can lead the chain to them.
             env.vars["AWS_SHARED_CREDENTIALS_FILE"] =
                 home.write("elsewhere/creds", "[default]\n" + static_keys);
             env.vars["AWS_CONFIG_FILE"] =
                 home.write("elsewhere/config", "[default]\nregion = us-east-1\n");
         }},
        {"static keys in the config file",
         [&](const TempDir& home, Environment&) {
             // Static keys in the config file's default profile, with no credentials file at all.
             home.write(".aws/config", "[default]\n" + static_keys);
         }},
        {"assumed role from a source profile",
         [&](const TempDir& home, Environment& env) {
             // The base profile's keys sign the assume-role call. With no STS override set, that
             // call goes to moto through AWS_ENDPOINT_URL, and moto hands back keys it accepts.
             home.write(".aws/credentials", "[base]\n" + static_keys);
             home.write(".aws/config",
                        fmt::format("[profile reader]\nrole_arn = {}\nsource_profile = base\n"
                                    "role_session_name = pelvane-test\n",
                                    keys["role_arn"].get<std::string>()));
             env.vars["AWS_PROFILE"] = "reader";
         }},
        {"credential_process",
         [&](const TempDir& home, Environment&) {
             // The file holds the Version 1 JSON document that a credential process prints.
             const auto answer = home.write(
                 "answer.json",
                 json{{"Version", 1}, {"AccessKeyId", key_id}, {"SecretAccessKey", secret}}.dump());
             // The script's name contains a space, so the command in the config must be quoted for
             // the path to stay one word. The script prints the file named by its first argument.
             const auto script = home.write("print creds.sh", "#!/bin/sh\ncat \"$1\"\n");
             // Without the execute bits the chain could not run the script.
             chmod(script.c_str(), 0755);
             // The argument sits on a continuation line, as long commands often do.
             home.write(
                 ".aws/config",
                 fmt::format("[default]\ncredential_process = \"{}\"\n    '{}'\n", script, answer));
         }},
        {"web identity from the environment",
         [&](const TempDir& home, Environment& env) {
             // This token file ends with a newline, while the stub was given the token without
             // one. AWS_ENDPOINT_URL_STS sends the web identity exchange to the stub instead of
             // moto.
             env.vars["AWS_WEB_IDENTITY_TOKEN_FILE"] =
                 home.write("token.jwt", "eyJhbGciOi.test.token\n");
             env.vars["AWS_ROLE_ARN"] = keys["role_arn"];
             env.vars["AWS_ROLE_SESSION_NAME"] = "pelvane";
             env.vars["AWS_ENDPOINT_URL_STS"] = stub.endpoint();
         }},
        {"web identity from a profile",
         [&](const TempDir& home, Environment& env) {
             // Here the token file has no trailing newline, and the role and token file come from
             // the default profile rather than the environment.
             const auto token = home.write("token.jwt", "eyJhbGciOi.test.token");
             home.write(".aws/config",
                        fmt::format("[default]\nrole_arn = {}\nweb_identity_token_file = {}\n",
                                    keys["role_arn"].get<std::string>(), token));
             env.vars["AWS_ENDPOINT_URL_STS"] = stub.endpoint();
         }},
        {"single sign-on token cache",
         [&](const TempDir& home, Environment& env) {
             // The profile points at an sso-session section, so the cache file is named after the
             // hash of the session name, corp.
             home.write(".aws/config",
                        "[profile sso]\nsso_session = corp\nsso_account_id = "
                        "123456789012\nsso_role_name = Reader\n"
                        "region = us-east-1\n[sso-session corp]\nsso_region = us-east-1\n"
                        "sso_start_url = https://corp.awsapps.com/start\n");
             // An expiry far in the future lets the cached access token be used as it stands.
             home.write(
                 ".aws/sso/cache/" + sha1_hex("corp") + ".json",
                 json{{"accessToken", "sso-secret"}, {"expiresAt", "2099-01-01T00:00:00Z"}}.dump());
             env.vars["AWS_PROFILE"] = "sso";
             env.vars["AWS_ENDPOINT_URL_SSO"] = stub.endpoint();
         }},
        {"single sign-on token renewed from its refresh token",
         [&](const TempDir& home, Environment& env) {
             // The cached token expired long ago, but its refresh token and client registration
             // are still current. Renewal must go through the OIDC endpoint, set to the stub
             // below.
             home.write(".aws/config",
                        "[default]\nsso_session = corp\nsso_account_id = 123456789012\n"
                        "sso_role_name = Reader\n[sso-session corp]\nsso_region = us-east-1\n"
                        "sso_start_url = https://corp.awsapps.com/start\n");
             home.write(".aws/sso/cache/" + sha1_hex("corp") + ".json",
                        json{{"accessToken", "stale"},
                             {"expiresAt", "2001-01-01T00:00:00Z"},
                             {"refreshToken", "refresh-secret"},
                             {"clientId", "client-id"},
                             {"clientSecret", "client-secret"},
                             {"registrationExpiresAt", "2099-01-01T00:00:00Z"}}
                            .dump());
             // A link planted where a predictable temporary name would be must not be followed.
             home.write("victim", "untouched");
             // The link sits at the cache file's name plus .pelvane-tmp and points at victim. The
             // checks after listing prove that the link was neither written through nor left
             // behind as a leftover of the rewrite.
             std::filesystem::create_symlink(
                 home.path() / "victim",
                 home.path() / ".aws/sso/cache" / (sha1_hex("corp") + ".json.pelvane-tmp"));
             env.vars["AWS_ENDPOINT_URL_SSO"] = stub.endpoint();
             env.vars["AWS_ENDPOINT_URL_SSO_OIDC"] = stub.endpoint();
         }},
        {"single sign-on, legacy profile",
         [&](const TempDir& home, Environment& env) {
             // A legacy profile carries sso_start_url itself, so its cache file is named after the
             // hash of the start URL.
             home.write(".aws/config",
                        "[default]\nsso_start_url = https://legacy.awsapps.com/start\nsso_region = "
                        "us-east-1\n"
                        "sso_account_id = 123456789012\nsso_role_name = Reader\n");
             home.write(
                 ".aws/sso/cache/" + sha1_hex("https://legacy.awsapps.com/start") + ".json",
                 json{{"accessToken", "sso-secret"}, {"expiresAt", "2099-01-01T00:00:00Z"}}.dump());
             env.vars["AWS_ENDPOINT_URL_SSO"] = stub.endpoint();
         }},
        {"container credentials with a token",
         [&](const TempDir&, Environment& env) {
             // The token must equal the stub's container_token, or the stub answers 401, as the
             // refusal cases show.
             env.vars["AWS_CONTAINER_CREDENTIALS_FULL_URI"] =
                 stub.endpoint() + "/container/credentials";
             env.vars["AWS_CONTAINER_AUTHORIZATION_TOKEN"] = "container-secret";
         }},
        {"container credentials with a token file",
         [&](const TempDir& home, Environment& env) {
             env.vars["AWS_CONTAINER_CREDENTIALS_FULL_URI"] =
                 stub.endpoint() + "/container/credentials";
             // The token is read from a file that ends with a newline.
             env.vars["AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE"] =
                 home.write("token", "container-secret\n");
         }},
        {"instance metadata",
         [&](const TempDir&, Environment& env) {
             // The metadata source is let through only in this case, by erasing
             // AWS_EC2_METADATA_DISABLED. The endpoint variable then points the source at the
             // stub.
             env.vars.erase("AWS_EC2_METADATA_DISABLED");
             env.vars["AWS_EC2_METADATA_SERVICE_ENDPOINT"] = stub.endpoint();
         }},
    };
    for (const auto& source : sources) {
        TempDir home;
        Environment env = testing::isolated_env(home.path());
        // Every source starts from the isolated environment plus the S3 endpoint override, which
        // sends all S3 requests to moto.
        env.vars["AWS_ENDPOINT_URL"] = moto.endpoint();
        source.setup(home, env);
        auto entries = list_with(env);
        // In the renewal case the rewritten cache must hold the stub's new access token and
        // rotated refresh token. It must be a regular file (lstat does not follow links) with mode
        // 0600, and victim must be unchanged.
        if (source.name.find("renewed") != std::string::npos) {
            const auto cache_dir = home.path() / ".aws/sso/cache";
            const auto cache_file = cache_dir / (sha1_hex("corp") + ".json");
            std::ifstream in(cache_file);
            const auto cache = json::parse(in);
            EXPECT_EQ(cache["accessToken"], "sso-secret");
            EXPECT_EQ(cache["refreshToken"], "renewed-refresh-token");
            struct stat info {};
            ASSERT_EQ(lstat(cache_file.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            std::ifstream victim(home.path() / "victim");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "untouched");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache_dir),
                                    std::filesystem::directory_iterator()),
                      2);  // the cache file and the planted link, no leftover
        }
        // A failure reports both the listing error and the chain's own reason, to tell a signing
        // problem from a resolution problem.
        ASSERT_TRUE(entries) << source.name << ": " << entries.error().message() << " ("
                             << chain_error(env) << ")";
        // bucket_seed puts exactly one object under pkg/.
        EXPECT_EQ(entries->size(), 1u) << source.name;
    }
}

TEST_F(ChainTest, OrderOfSourcesAndRefusals) {
    MotoServer moto(bucket_seed);
    const json& keys = moto.keys();
    TempDir home;
    // The default profile holds keys that moto does not know, so a listing that uses them is
    // refused.
    home.write(".aws/credentials",
               "[default]\naws_access_key_id = AKIAWRONGWRONG\naws_secret_access_key = wrong\n");
    Environment env = testing::isolated_env(home.path());
    env.vars["AWS_ENDPOINT_URL"] = moto.endpoint();

    // The profile's keys are used, and moto refuses them.
    auto profile_only = list_with(env);
    ASSERT_FALSE(profile_only);
    // Refused keys reach the caller as a generic service error.
    EXPECT_EQ(profile_only.error().message(), "backend error: S3 ListObjectsV2: service error");

    // Environment keys come first.
    env.vars["AWS_ACCESS_KEY_ID"] = keys["access_key_id"];
    env.vars["AWS_SECRET_ACCESS_KEY"] = keys["secret_access_key"];
    EXPECT_TRUE(list_with(env));

    // A session token that does not belong to the keys is refused: it is part of the request.
    env.vars["AWS_ACCESS_KEY_ID"] = keys["temp_access_key_id"];
    env.vars["AWS_SECRET_ACCESS_KEY"] = keys["temp_secret_access_key"];
    // The session token is signed into the request along with the keys, so a wrong token fails
    // even with the right temporary keys.
    env.vars["AWS_SESSION_TOKEN"] = "not-the-token";
    EXPECT_FALSE(list_with(env));
}

TEST_F(ChainTest, UnusableSourcesGiveNoCredentials) {
    CredentialsStub stub(
        {{"access_key_id", "AKIDSTUB"}, {"secret_access_key", "s"}, {"container_token", "right"}});
    // Where a request would go if a URI check let it through: nothing listens there.
    const std::string nowhere = "0.0.0.0:" + std::to_string(testing::free_port());
    struct Case {
        std::string name;
        std::function<void(const TempDir&, Environment&)> setup;
        std::string error;
    };
    // Makes a setup that names a full container URI and sends a token, so only the host check can
    // stop the request.
    const auto full_uri = [](std::string uri) {
        return [uri](const TempDir&, Environment& env) {
            env.vars["AWS_CONTAINER_CREDENTIALS_FULL_URI"] = uri;
            env.vars["AWS_CONTAINER_AUTHORIZATION_TOKEN"] = "container-secret";
        };
    };
    // Every one of the four full-URI cases must fail with this same message.
    const std::string host_refused = "container credentials URI host is not allowed";
    const std::vector<Case> cases = {
        {"nothing at all", [](const TempDir&, Environment&) {},
         "no credentials found in the AWS configuration chain"},
        {"container token refused",
         [&](const TempDir&, Environment& env) {
             // A wrong token reaches the stub, which answers 401. The error carries only the
             // status, never the token.
             env.vars["AWS_CONTAINER_CREDENTIALS_FULL_URI"] =
                 stub.endpoint() + "/container/credentials";
             env.vars["AWS_CONTAINER_AUTHORIZATION_TOKEN"] = "wrong";
         },
         "container credentials: HTTP status 401"},
        {"container host not allowed over plain HTTP", full_uri("http://example.com/creds"),
         host_refused},
        {"container URI whose user info looks like loopback",
         full_uri("http://127.0.0.1@" + nowhere + "/creds"), host_refused},
        {"container host name that begins like loopback",
         full_uri("http://127.0.0.1.example.invalid/creds"), host_refused},
        {"container host name that begins like localhost",
         full_uri("http://localhost.example.invalid/creds"), host_refused},
        {"relative container URI that changes the host",
         [&](const TempDir&, Environment& env) {
             // A leading @ would turn the relative URI into user info and a different host, so
             // anything that is not a path is refused.
             env.vars["AWS_CONTAINER_CREDENTIALS_RELATIVE_URI"] = "@" + nowhere + "/creds";
         },
         "container credentials relative URI is not a path"},
        {"expired single sign-on token",
         [&](const TempDir& home, Environment& env) {
             home.write(
                 ".aws/config",
                 "[default]\nsso_session = corp\nsso_account_id = 123456789012\nsso_role_name = "
                 "Reader\n"
                 "[sso-session corp]\nsso_region = us-east-1\nsso_start_url = https://x/start\n");
             // The cache entry has no refresh token, so an expired access token cannot be renewed
             // and the chain asks the user to log in again.
             home.write(".aws/sso/cache/" + sha1_hex("corp") + ".json",
                        json{{"accessToken", "t"}, {"expiresAt", "2001-01-01T00:00:00Z"}}.dump());
             env.vars["AWS_ENDPOINT_URL_SSO"] = stub.endpoint();
         },
         "single sign-on token has expired; run aws sso login"},
        {"source profile cycle",
         [](const TempDir& home, Environment&) {
             // default sources from b, and b sources from default. The error names the profile
             // where the loop is found.
             home.write(
                 ".aws/config",
                 "[default]\nrole_arn = arn:aws:iam::1:role/a\nsource_profile = b\n"
                 "[profile b]\nrole_arn = arn:aws:iam::1:role/b\nsource_profile = default\n");
         },
         "source_profile cycle at default"},
        {"named profile that does not exist",
         [&](const TempDir& home, Environment& env) {
             // The default profile has usable keys, but a named profile that does not exist is an
             // error and does not fall back to default.
             home.write(".aws/credentials",
                        "[default]\naws_access_key_id = A\naws_secret_access_key = right\n");
             env.vars["AWS_PROFILE"] = "nope";
         },
         "the config profile nope could not be found"},
        {"failing credential_process",
         [](const TempDir& home, Environment&) {
             // The false command exits with a failing status. The error names the command but none
             // of its output.
             home.write(".aws/config", "[default]\ncredential_process = false\n");
         },
         "credential_process false failed"},
    };
    for (const auto& c : cases) {
        TempDir home;
        Environment env = testing::isolated_env(home.path());
        c.setup(home, env);
        auto credentials = resolve_credentials(AwsConfig::load(env));
        ASSERT_FALSE(credentials) << c.name;
        EXPECT_EQ(credentials.error(), c.error) << c.name;
        // None of the secret values planted in these cases may appear in any error text.
        for (const char* secret : {"right", "wrong", "container-secret"}) {
            EXPECT_THAT(credentials.error(), ::testing::Not(::testing::HasSubstr(secret)))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace pelvane::storage

namespace pelvane::storage {
namespace {

// How often the stub handed out container credentials.
int container_fetches(const testing::CredentialsStub& stub) {
    // Asks the stub for its request log, a JSON array whose entries hold the path at index 1. It
    // counts the container credential fetches and returns -1 if the log cannot be read.
    HttpRequest request;
    request.url = stub.endpoint() + "/requests";
    const auto response = http_send(request);
    if (!response || response->status != 200) return -1;
    int count = 0;
    for (const auto& entry : json::parse(response->body)) {
        if (entry.size() >= 2 && entry[1] == "/container/credentials") ++count;
    }
    return count;
}

// Temporary credentials close to their end are fetched anew before a request is signed, so a
// run of hours never signs with keys that lapse on the way; long-lived ones are kept.
TEST_F(ChainTest, CredentialsAreRenewedBeforeTheyLapse) {
    MotoServer moto(bucket_seed);
    const json& keys = moto.keys();
    // A 60-second lifetime is close enough to its end that each of the three listings fetches new
    // keys, giving 3 fetches. Four-hour keys are fetched once and kept.
    for (const auto& [lifetime, expected_fetches] :
         std::vector<std::pair<int, int>>{{60, 3}, {4 * 3600, 1}}) {
        CredentialsStub stub({{"access_key_id", keys["access_key_id"]},
                              {"secret_access_key", keys["secret_access_key"]},
                              {"container_token", "container-secret"},
                              {"credentials_lifetime", lifetime}});
        TempDir home;
        Environment env = testing::isolated_env(home.path());
        env.vars["AWS_ENDPOINT_URL"] = moto.endpoint();
        env.vars["AWS_CONTAINER_CREDENTIALS_FULL_URI"] = stub.endpoint() + "/container/credentials";
        env.vars["AWS_CONTAINER_AUTHORIZATION_TOKEN"] = "container-secret";
        auto storage = S3Storage::create(S3Client::from_config(AwsConfig::load(env)));
        ASSERT_TRUE(storage);
        // Three listings on one storage object, so renewal happens inside a single client and not
        // by building a new one.
        for (int i = 0; i < 3; ++i) {
            auto entries = storage->list(StorageUri{"pkg/", "media", Scheme::S3});
            ASSERT_TRUE(entries) << entries.error().message();
        }
        EXPECT_EQ(container_fetches(stub), expected_fetches) << lifetime;
    }
}

}  // namespace
}  // namespace pelvane::storage
