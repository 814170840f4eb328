// Reading of the AWS settings: file syntax, precedence of sources, endpoints and addressing.
#include "core/storage/aws_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/aws_credentials.hpp"
#include "core/storage/s3_client.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

using testing::TempDir;

// The input exercises: a byte-order mark before the first header, full-line and inline comments,
// and key lower-casing ("Output" becomes "output"). It also covers a nested s3 block ended by an
// unindented line, '#' kept inside a value, continuation lines, and a broken header whose key is
// dropped, so only two sections remain.
TEST(AwsIni, SectionsCommentsAndNestedSettings) {
    const auto sections = parse_aws_ini(
        "\xEF\xBB\xBF[default]\n"  // a byte-order mark before the first header
        "# comment\n"
        "region = eu-west-1 ; trailing comment\n"
        "Output=json\n"
        "s3 =\n"
        "  addressing_style = path\n"
        "  use_dualstack_endpoint = true\n"
        "max_attempts = 5\n"
        "; other comment\n"
        "[profile two words]\n"
        "role_arn = arn:aws:iam::1:role/x#y\n"
        "credential_process = /opt/tool\n"
        "  --profile = x\n"
        "\t--verbose\n"
        "region = us-east-2\n"
        "[broken\n"
        "ignored = yes\n");
    ASSERT_EQ(sections.count("default"), 1u);
    const auto& d = sections.at("default");
    EXPECT_EQ(d.at("region"), "eu-west-1");
    EXPECT_EQ(d.at("output"), "json");
    EXPECT_EQ(d.at("s3.addressing_style"), "path");
    EXPECT_EQ(d.at("s3.use_dualstack_endpoint"), "true");
    EXPECT_EQ(d.at("max_attempts"), "5");
    const auto& two = sections.at("profile two words");
    EXPECT_EQ(two.at("role_arn"), "arn:aws:iam::1:role/x#y");
    // Indented lines after a value continue it; they are not settings of their own.
    EXPECT_EQ(two.at("credential_process"), "/opt/tool\n--profile = x\n--verbose");
    EXPECT_EQ(two.count("--profile"), 0u);
    EXPECT_EQ(two.at("region"), "us-east-2");
    EXPECT_EQ(sections.size(), 2u);
}

// Only HOME is set, so the files in the temporary directory are the only source beyond the
// variables added later.
TEST(AwsConfig, PrecedenceOfEnvironmentAndProfiles) {
    TempDir home;
    home.write(".aws/config",
               "[default]\nregion = eu-west-1\n"
               "[profile other]\nregion = ap-south-1\nretry_mode = legacy\nendpoint_url = "
               "http://127.0.0.1:9/\n"
               "services = local\n"
               "[services local]\ns3 =\n  endpoint_url = http://127.0.0.1:8/\n");
    home.write(".aws/credentials", "[other]\nregion = us-west-2\n");
    Environment env;
    env.vars["HOME"] = home.path().string();

    auto config = AwsConfig::load(env);
    // Under "default" there is no retry_mode or endpoint, so the mode is Standard, attempts are 3
    // and there is no endpoint.
    EXPECT_EQ(config.region, "eu-west-1");
    EXPECT_EQ(config.retry_mode, RetryMode::Standard);
    EXPECT_EQ(config.max_attempts, 3);
    EXPECT_EQ(config.endpoint_url("S3", "s3"), std::nullopt);

    // Selecting "other" brings in the credentials overlay for region, legacy retries with their
    // default of 5 attempts, and the services section for S3 only.
    env.vars["AWS_PROFILE"] = "other";
    config = AwsConfig::load(env);
    EXPECT_EQ(config.region, "us-west-2");  // the credentials file overlays the config file
    EXPECT_EQ(config.retry_mode, RetryMode::Legacy);
    EXPECT_EQ(config.max_attempts, 5);
    EXPECT_EQ(config.endpoint_url("S3", "s3"), "http://127.0.0.1:8/");    // services section
    EXPECT_EQ(config.endpoint_url("STS", "sts"), "http://127.0.0.1:9/");  // profile-wide

    // AWS_DEFAULT_REGION beats the files, and AWS_REGION beats both. AWS_MAX_ATTEMPTS 7 overrides
    // legacy's 5. AWS_ENDPOINT_URL beats the services section.
    env.vars["AWS_DEFAULT_REGION"] = "ca-central-1";
    EXPECT_EQ(AwsConfig::load(env).region, "ca-central-1");
    env.vars["AWS_REGION"] = "sa-east-1";
    env.vars["AWS_MAX_ATTEMPTS"] = "7";
    env.vars["AWS_ENDPOINT_URL"] = "http://127.0.0.1:7";
    config = AwsConfig::load(env);
    EXPECT_EQ(config.region, "sa-east-1");
    EXPECT_EQ(config.max_attempts, 7);
    EXPECT_EQ(config.endpoint_url("S3", "s3"), "http://127.0.0.1:7");
    // The service-specific variable applies to S3 only. STS still gets the general
    // AWS_ENDPOINT_URL.
    env.vars["AWS_ENDPOINT_URL_S3"] = "http://127.0.0.1:6";
    EXPECT_EQ(AwsConfig::load(env).endpoint_url("S3", "s3"), "http://127.0.0.1:6");
    EXPECT_EQ(AwsConfig::load(env).endpoint_url("STS", "sts"), "http://127.0.0.1:7");
    env.vars["AWS_IGNORE_CONFIGURED_ENDPOINT_URLS"] = "true";
    EXPECT_EQ(AwsConfig::load(env).endpoint_url("S3", "s3"), std::nullopt);

    // An empty AWS_REGION counts as unset, so the next source, AWS_DEFAULT_REGION, applies.
    env.vars["AWS_REGION"] = "";  // empty counts as unset
    EXPECT_EQ(AwsConfig::load(env).region, "ca-central-1");
}

struct UrlCase {
    std::map<std::string, std::string> vars;
    std::string config;
    std::string bucket;
    std::string url;
};

// Expected results: with no region, us-east-1 is used, and a dotted bucket switches to path style.
// cn- regions use the .com.cn domain, and FIPS and dual-stack change the host. IP and localhost
// endpoints use path style, while a named endpoint host gets the bucket as a subdomain unless
// addressing_style is path. An "--x-s3" bucket goes to the s3express zonal host.
TEST(S3BucketUrl, EndpointAndAddressingStyle) {
    const std::vector<UrlCase> cases = {
        {{{"AWS_REGION", "eu-west-1"}}, "", "media", "https://media.s3.eu-west-1.amazonaws.com"},
        {{}, "", "media", "https://media.s3.us-east-1.amazonaws.com"},
        {{{"AWS_REGION", "eu-west-1"}},
         "",
         "my.dotted.bucket",
         "https://s3.eu-west-1.amazonaws.com/my.dotted.bucket"},
        {{{"AWS_REGION", "eu-west-1"}},
         "[default]\ns3 =\n  addressing_style = path\n",
         "media",
         "https://s3.eu-west-1.amazonaws.com/media"},
        {{{"AWS_REGION", "cn-north-1"}, {"AWS_USE_FIPS_ENDPOINT", "true"}},
         "",
         "media",
         "https://media.s3-fips.cn-north-1.amazonaws.com.cn"},
        {{{"AWS_REGION", "us-west-2"}, {"AWS_USE_DUALSTACK_ENDPOINT", "true"}},
         "",
         "media",
         "https://media.s3.dualstack.us-west-2.amazonaws.com"},
        {{{"AWS_ENDPOINT_URL", "http://127.0.0.1:9000/"}},
         "",
         "media",
         "http://127.0.0.1:9000/media"},
        {{{"AWS_ENDPOINT_URL_S3", "http://localhost:9000/base/"}},
         "",
         "media",
         "http://localhost:9000/base/media"},
        {{{"AWS_ENDPOINT_URL_S3", "http://[::1]:9000"}}, "", "media", "http://[::1]:9000/media"},
        {{{"AWS_ENDPOINT_URL_S3", "https://storage.example.net"}},
         "",
         "media",
         "https://media.storage.example.net"},
        {{},
         "[default]\nendpoint_url = https://storage.example.net\ns3 =\n  addressing_style = path\n",
         "media",
         "https://storage.example.net/media"},
        {{{"AWS_REGION", "us-west-2"}},
         "",
         "logs--usw2-az1--x-s3",
         "https://logs--usw2-az1--x-s3.s3express-usw2-az1.us-west-2.amazonaws.com"},
    };
    // Each case gets a fresh home directory, so no files from earlier cases or the real user leak
    // in. A config file is written only when the case has one.
    for (const auto& c : cases) {
        TempDir home;
        Environment env;
        env.vars = c.vars;
        env.vars["HOME"] = home.path().string();
        if (!c.config.empty()) home.write(".aws/config", c.config);
        auto url = s3_bucket_url(AwsConfig::load(env), c.bucket);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(*url, c.url);
    }
    // An empty AWS_REGION counts as unset, which gives the global STS host. A cn- region gives the
    // .com.cn host.
    for (const auto& [region, sts] : std::vector<std::pair<std::string, std::string>>{
             {"", "https://sts.amazonaws.com"},
             {"eu-west-1", "https://sts.eu-west-1.amazonaws.com"},
             {"cn-north-1", "https://sts.cn-north-1.amazonaws.com.cn"}}) {
        Environment env;
        // A nonexistent HOME means neither file can be read, so only the variables apply.
        env.vars["HOME"] = "/nonexistent";
        env.vars["AWS_REGION"] = region;
        EXPECT_EQ(sts_endpoint(AwsConfig::load(env)), sts);
    }

    // An endpoint that is no URL makes s3_bucket_url fail with Construction rather than produce a
    // URL.
    Environment bad;
    bad.vars["AWS_ENDPOINT_URL"] = "not a url";
    bad.vars["HOME"] = "/nonexistent";
    auto url = s3_bucket_url(AwsConfig::load(bad), "media");
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), S3FailureKind::Construction);
}

}  // namespace
}  // namespace pelvane::storage
