// One HTTP exchange over libcurl, optionally signed with AWS Signature V4, and the standard
// AWS retry policy around it. TLS peers are always verified.
#pragma once

#include <chrono>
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

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // already percent-encoded; sent exactly as given
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<SigV4> signing;
    std::chrono::milliseconds connect_timeout{3'100};
    std::chrono::milliseconds read_timeout{60'000};  // longest time without any byte received
    std::optional<std::string> ca_bundle;
};

struct HttpResponse {
    long status = 0;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

enum class HttpFailureKind {
    Construction,  // the request could not be built
    Timeout,       // no answer in time
    Dispatch,      // not sent, or no response arrived
    Body,          // the response started but its body broke off
};

struct HttpFailure {
    HttpFailureKind kind;
    std::string detail;  // for diagnostics of our own; never holds a secret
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

// Sends the request, retrying throttling answers, 5xx answers and transient network failures
// with exponential backoff and full jitter, up to `max_attempts` attempts in all.
std::expected<HttpResponse, HttpFailure> http_send_with_retries(
    const HttpRequest& request, const RetryPolicy& policy, HttpConnection* connection = nullptr);

// RFC 3986 percent-encoding of everything but the unreserved characters (and "/" when
// `keep_slash`), as AWS Signature V4 canonical requests require.
std::string aws_uri_encode(std::string_view bytes, bool keep_slash);

}  // namespace pelvane::storage
