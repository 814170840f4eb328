// A small S3 client: ListObjectsV2 pages and GetObject, configured by the standard AWS chain.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/aws_config.hpp"
#include "core/storage/list_page.hpp"

namespace pelvane::storage {

// Classes of request failure, each with its short text.
enum class S3FailureKind { Construction, Timeout, Dispatch, Response, Service, Body, TooLong };

// "failed to construct request", "request has timed out", "dispatch failure",
// "response error", "service error", "streaming error", "answer larger than allowed".
std::string_view failure_text(S3FailureKind kind);

// A failed request: its class and, where the class alone would not say why, the reason in
// words ("timed out: fewer than 1024 bytes a second for 30 s", "body ended after 10 of 100
// bytes").
struct S3Failure {
    S3FailureKind kind;
    std::string reason;
    long status = 0;  // the HTTP status of a Service failure
    bool operator==(S3FailureKind other) const { return kind == other; }
};

// The reason, or the class's short text when there is none.
std::string failure_text(const S3Failure& failure);

// The most keys asked of one listing page, and the largest page body taken.
inline constexpr std::size_t kListPageKeys = 1000;
inline constexpr std::uint64_t kMaxListPageBytes = std::uint64_t{16} << 20;

// The response error of a listing that returned what it must not, with the location:
// "response error: listing of s3://{bucket}/{prefix} returned {what}".
std::string listing_fault(const std::string& bucket, const std::string& prefix,
                          std::string_view what);

// A name from a listing as messages show it: lossy UTF-8, every control escaped.
std::string shown_name(std::string_view raw);

// The base URL of requests to `bucket` ("/" and the encoded key follow it): the endpoint
// override or the AWS endpoint of the region, path-style for IP and localhost endpoints and for
// names that cannot be a host label, virtual-hosted otherwise.
std::expected<std::string, S3FailureKind> s3_bucket_url(const AwsConfig& config,
                                                        const std::string& bucket);

// Part of an object: its bytes, the whole object's size and its entity tag.
struct ObjectRange {
    std::string bytes;
    std::uint64_t object_size = 0;
    std::string etag;
};

// Why a ranged read failed: the failure class and, for an answer, its HTTP status (404 for a
// missing object, 412 when the If-Match entity tag no longer holds).
struct ObjectRangeFailure {
    S3FailureKind kind;
    long status = 0;
    std::string reason;  // as in S3Failure
    // The reason says all there is, no class or status to add: an answer that is not the part
    // asked, or a refusal of a part the listing says is there.
    bool complete = false;
};

// What a ranged read knows of its object beforehand: the size the listing gave it. The answer to
// a first read must be of that size; a later read's answer is compared with the first one's by
// its caller, since a store may rightly serve a newer object then.
struct ListedSize {
    std::uint64_t bytes = 0;
    bool first_read = true;
};

// A cheap handle: copies share one configuration and one credential cache; its calls may run on
// several threads at once.
class S3Client {
  public:
    static S3Client from_config(AwsConfig config);

    // One page of at most kListPageKeys keys, asked URL-encoded so that no byte of a key is
    // lost to XML, and decoded to the keys' raw bytes; a body over kMaxListPageBytes, a page with
    // more keys, an entry without a size or a broken escape fails with its reason.
    std::expected<ListPage, S3Failure> list_objects_v2(
        const std::string& bucket, const std::string& prefix,
        const std::optional<std::string>& continuation_token) const;
    // Up to `length` bytes (at least 1) from `offset`; with `if_match`, only while the object's
    // entity tag is still that one. More bytes than asked fail the read, and so does an answer
    // that is not the part asked: a 206 whose Content-Range starts elsewhere, ends elsewhere
    // than at the part's end (or the object's), does not match its body, or for a first read
    // gives another total than the listed size; a 200, unless at offset 0 with the whole object
    // (of the listed size, when there is one). A 416 reads as an empty object only at offset 0
    // of an object not listed or listed at 0 bytes; for a part inside the listed size it is a
    // refusal. Those failures are `complete`: their reason is the whole message.
    std::expected<ObjectRange, ObjectRangeFailure> get_object_range(
        const std::string& bucket, const std::string& key, std::uint64_t offset,
        std::uint64_t length, const std::optional<std::string>& if_match,
        const std::optional<ListedSize>& listed = std::nullopt) const;
    // The object's bytes, unchanged; TooLong past `max_bytes`, however long the object was
    // listed as.
    std::expected<std::string, S3Failure> get_object(const std::string& bucket,
                                                     const std::string& key,
                                                     std::uint64_t max_bytes) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pelvane::storage
