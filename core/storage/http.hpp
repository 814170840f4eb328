// One HTTP exchange over libcurl, optionally signed with AWS Signature V4, and the standard
// AWS retry policy around it. TLS peers are always verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::storage {

struct Credentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::optional<std::string> session_token;
    // Seconds since the epoch at which temporary credentials lapse; absent for long-term keys.
    std::optional<std::time_t> expiration;
};

struct SigV4 {
    std::string region;
    std::string service;
    Credentials credentials;
    // The header that carries the session token ("x-amz-s3session-token" for S3 Express
    // sessions, otherwise "x-amz-security-token").
    std::string token_header = "x-amz-security-token";
};

// A transfer that moves fewer than `bytes_per_second` averaged over `window` ends as a time-out,
// whether it waits for an answer, stalls, or drips.
struct SpeedFloor {
    long bytes_per_second = 1024;
    std::chrono::seconds window{30};
};

// The floor of object-store requests: 1024 bytes a second over 30 s, or over the shorter window
// that the test setting asks for.
SpeedFloor store_speed_floor();

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // already percent-encoded; sent exactly as given
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<SigV4> signing;
    std::chrono::milliseconds connect_timeout{3'100};
    SpeedFloor speed_floor = store_speed_floor();
    // A longer body (announced or received) ends the request as TooLong without holding it.
    std::optional<std::uint64_t> max_body_bytes;
    std::optional<std::string> ca_bundle;
};

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

enum class HttpFailureKind {
    Construction,  // the request could not be built
    Timeout,       // below the speed floor, before or after the answer began
    Dispatch,      // not sent, or no response arrived
    Body,          // the response started but its body broke off
    TooLong,       // more body than `max_body_bytes`
    Excess,        // more body than the answer's Content-Length
};

struct HttpFailure {
    HttpFailureKind kind;
    std::string detail;  // for diagnostics of our own; never holds a secret
    // Why, in words for the user ("timed out: ...", "body ended after ..."); empty when the
    // failure class says all there is.
    std::string reason;
};

// A reusable transfer handle: requests sent through the same connection keep its pool of open
// connections, so a run of object reads pays for one TLS handshake. Not for concurrent use.
class HttpConnection {
  public:
    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    void* handle() const { return handle_; }
    // Closes every pooled connection: one whose stream can no longer be trusted to start at
    // the next answer is never used again.
    void discard();
    // The socket left open by the last request, to be checked before the next one.
    int kept_socket = -1;

  private:
    void* handle_;
};

// Sends one request; with `connection`, over its pooled connections.
std::expected<HttpResponse, HttpFailure> http_send(const HttpRequest& request,
                                                   HttpConnection* connection = nullptr);

struct RetryPolicy {
    int max_attempts = 3;
    std::chrono::milliseconds max_backoff{20'000};
};

// Sends the request, retrying throttling answers, 5xx answers, time-outs, bodies that broke off
// and transient network failures with exponential backoff and full jitter, up to
// `max_attempts` attempts in all.
std::expected<HttpResponse, HttpFailure> http_send_with_retries(
    const HttpRequest& request, const RetryPolicy& policy, HttpConnection* connection = nullptr);

// RFC 3986 percent-encoding of everything but the unreserved characters (and "/" when
// `keep_slash`), as AWS Signature V4 canonical requests require.
std::string aws_uri_encode(std::string_view bytes, bool keep_slash);

}  // namespace pelvane::storage
