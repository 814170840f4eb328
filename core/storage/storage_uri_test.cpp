// Parsing of input locations and the storage error texts.
#include "core/storage/storage.hpp"

#include <gtest/gtest.h>

namespace pelvane::storage {
namespace {

// One parse case: the input text and the scheme, bucket and path it should produce.
struct UriCase {
    std::string input;
    Scheme scheme;
    std::optional<std::string> bucket;
    std::string path;
};

class StorageUriParse : public ::testing::TestWithParam<UriCase> {};

TEST_P(StorageUriParse, GivesLocation) {
    const auto& c = GetParam();
    auto uri = StorageUri::parse(c.input);
    // Streaming the error message makes a case that fails to parse show why.
    ASSERT_TRUE(uri) << uri.error().message();
    EXPECT_EQ(uri->scheme, c.scheme);
    EXPECT_EQ(uri->bucket, c.bucket);
    EXPECT_EQ(uri->path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, StorageUriParse,
    ::testing::Values(UriCase{"pkg", Scheme::File, std::nullopt, "pkg"},
                      UriCase{" /data/pkg ", Scheme::File, std::nullopt, " /data/pkg "},
                      UriCase{"file:/data/pkg", Scheme::File, std::nullopt, "file:/data/pkg"},
                      UriCase{"s3:pkg", Scheme::File, std::nullopt, "s3:pkg"},
                      // Not a URL: a local path may hold "://", "%" and spaces.
                      UriCase{"/data/a://b", Scheme::File, std::nullopt, "/data/a://b"},
                      UriCase{"my pkg%20/x://y", Scheme::File, std::nullopt, "my pkg%20/x://y"},
                      UriCase{"file:///data/pkg", Scheme::File, std::nullopt, "/data/pkg"},
                      UriCase{"file://host/data/pkg", Scheme::File, std::nullopt, "/data/pkg"},
                      UriCase{"file:///data/my%20pkg", Scheme::File, std::nullopt, "/data/my pkg"},
                      UriCase{"file:///data/x/../pkg/./", Scheme::File, std::nullopt, "/data/pkg/"},
                      UriCase{"file:///data/pkg?query#fragment", Scheme::File, std::nullopt,
                              "/data/pkg"},
                      UriCase{"s3://bucket", Scheme::S3, "bucket", ""},
                      UriCase{"s3://bucket/", Scheme::S3, "bucket", ""},
                      UriCase{"s3://bucket/a/b/", Scheme::S3, "bucket", "a/b/"},
                      UriCase{"s3://b//pkg", Scheme::S3, "b", "pkg"},
                      UriCase{"S3://bucket/pkg", Scheme::S3, "bucket", "pkg"},
                      // Keys are raw bytes: nothing is decoded, encoded or cut at "?" and "#".
                      UriCase{"s3://bucket/my pkg/a+b?c#d%20é/../x.xml", Scheme::S3, "bucket",
                              "my pkg/a+b?c#d%20é/../x.xml"}));

// An input that must fail, with the full message() text expected for it.
struct UriErrorCase {
    std::string input;
    std::string message;
};

class StorageUriError : public ::testing::TestWithParam<UriErrorCase> {};

TEST_P(StorageUriError, GivesMessage) {
    auto uri = StorageUri::parse(GetParam().input);
    ASSERT_FALSE(uri);
    // The expected texts include the message() prefix for the variant, such as "invalid URI: ".
    EXPECT_EQ(uri.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, StorageUriError,
    ::testing::Values(
        UriErrorCase{"s3:///pkg", "invalid URI: s3 URI missing bucket: s3:///pkg"},
        UriErrorCase{"s3://", "invalid URI: s3 URI missing bucket: s3://"},
        UriErrorCase{"ftp://host/pkg", "unsupported scheme: ftp"},
        UriErrorCase{"HTTPS://host/pkg", "unsupported scheme: https"},
        UriErrorCase{"https:///pkg", "invalid URI: https:///pkg: empty host"},
        UriErrorCase{"s3://bu cket/pkg", "invalid URI: s3://bu cket/pkg: invalid domain character"},
        UriErrorCase{"s3://bucket:99999/pkg",
                     "invalid URI: s3://bucket:99999/pkg: invalid port number"},
        UriErrorCase{"s3://[::g]/pkg", "invalid URI: s3://[::g]/pkg: invalid IPv6 address"},
        UriErrorCase{"file:///a%00b", "invalid URI: file:///a%00b: NUL byte in path"}));

// The ENOENT texts rely on the C library's wording for errno 2.
TEST(StorageError, MessagesCausesAndDebugForms) {
    const auto io = StorageError::io(IoError::from_errno(ENOENT));
    EXPECT_EQ(io.message(), "IO: No such file or directory (os error 2)");
    // The cause is the wrapped I/O message without the "IO: " prefix.
    EXPECT_EQ(io.source_message(), "No such file or directory (os error 2)");
    EXPECT_EQ(io.debug(),
              "Io(Os { code: 2, message: \"No such file or directory (os error 2)\" })");
    const auto backend = StorageError::backend("S3 ListObjectsV2: service error");
    EXPECT_EQ(backend.message(), "backend error: S3 ListObjectsV2: service error");
    // A backend error carries only text, so it has no cause.
    EXPECT_EQ(backend.source_message(), std::nullopt);
    EXPECT_EQ(backend.debug(), "Backend(\"S3 ListObjectsV2: service error\")");
    // The text is kept as given: only parse lowercases schemes, so "S3" stays upper case here.
    EXPECT_EQ(StorageError::unsupported_scheme("S3").debug(), "UnsupportedScheme(\"S3\")");
}

TEST(Utf8, ValidationAndLossyConversion) {
    EXPECT_TRUE(is_valid_utf8("\xEF\xBB\xBFplain \xC3\xA9 \xF0\x9F\x8E\xAC"));
    // Each rejected case breaks one rule of the strict check: an overlong form, a surrogate, a
    // code point past the limit, and a sequence cut off at the end.
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));       // cut short
    // One U+FFFD per maximal ill-formed subpart: a cut-short sequence is one replacement.
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(to_utf8_lossy("a\xFF"
                            "b"),
              "a" + fffd + "b");
    // A cut-short four-byte prefix before "x" and a cut-short three-byte one at the end each
    // become a single replacement.
    EXPECT_EQ(to_utf8_lossy("\xF0\x9F\x8E"
                            "x\xE2\x82"),
              fffd + "x" + fffd);
    // Neither byte can begin or continue a valid sequence here, so each byte gets its own
    // replacement.
    EXPECT_EQ(to_utf8_lossy("\xC0\xAF"), fffd + fffd);
    // The second byte is outside the range allowed after this lead byte, so all three bytes are
    // replaced one by one.
    EXPECT_EQ(to_utf8_lossy("\xED\xA0\x80"), fffd + fffd + fffd);
}

}  // namespace
}  // namespace pelvane::storage
