// Request building for S3: endpoint and addressing style, signing, S3 Express sessions,
// the bucket-region redirect, and reading of the ListObjectsV2 answer.
#include "core/storage/s3_client.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <map>
#include <mutex>

#include <curl/curl.h>
#include <fmt/core.h>

#include "core/storage/aws_credentials.hpp"
#include "core/storage/http.hpp"
#include "core/storage/storage.hpp"
#include "core/storage/xml_scan.hpp"
#include "xml/quote.hpp"

namespace pelvane::storage {

namespace {

// Indexed by S3FailureKind.
constexpr std::array<std::string_view, 7> failure_texts = {
    "failed to construct request",
    "request has timed out",
    "dispatch failure",
    "response error",
    "service error",
    "streaming error",
    "answer larger than allowed",
};

}  // namespace

// Relies on each S3FailureKind's value being its text's position in failure_texts.
std::string_view failure_text(S3FailureKind kind) {
    return failure_texts[static_cast<std::size_t>(kind)];
}

// A reason set where the failure arose takes precedence over the generic text of its kind.
std::string failure_text(const S3Failure& failure) {
    if (!failure.reason.empty()) return failure.reason;
    return std::string(failure_text(failure.kind));
}

// Shared through shared_ptr by copies of a client. mutex guards every member below, which
// target_for and signing_for read and update while send holds it.
struct S3Client::State {
    AwsConfig config;
    std::mutex mutex;
    // Unset until first resolved. Once set it holds keys or the resolution error, and an error
    // stays, so later requests fail as Construction without resolving again.
    std::optional<std::expected<Credentials, std::string>> credentials;
    struct ExpressSession {
        Credentials credentials;
        // Unset when CreateSession gave no parseable Expiration. Such a session is never renewed.
        std::optional<std::time_t> expiry;
    };
    std::map<std::string, ExpressSession> express_sessions;  // by bucket
    // Overrides the configured region for a bucket in target_for. Only send writes it.
    std::map<std::string, std::string> bucket_regions;       // learnt from redirects
    // Idle transfer handles; a request takes one (or a new one) and gives it back, so parallel
    // reads each have their own and sequential ones reuse open connections.
    std::vector<std::unique_ptr<HttpConnection>> idle_connections;
};

namespace {

// Sent as x-amz-content-sha256 on every request here, none of which has a body.
constexpr const char* empty_payload_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct Endpoint {
    std::string scheme;
    std::string host;
    std::string port;  // empty for the scheme's default
    std::string base_path;
};

std::optional<Endpoint> parse_endpoint(const std::string& url) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return std::nullopt;
    std::optional<Endpoint> result;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        Endpoint endpoint;
        char* part = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) endpoint.scheme = part;
        // part is freed after every get, including failed ones, and reset so that no string is
        // freed twice.
        curl_free(part), part = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) endpoint.host = part;
        curl_free(part), part = nullptr;
        if (curl_url_get(handle, CURLUPART_PORT, &part, 0) == CURLUE_OK) endpoint.port = part;
        curl_free(part), part = nullptr;
        if (curl_url_get(handle, CURLUPART_PATH, &part, 0) == CURLUE_OK) endpoint.base_path = part;
        curl_free(part);
        while (!endpoint.base_path.empty() && endpoint.base_path.back() == '/')
            endpoint.base_path.pop_back();
        if (!endpoint.host.empty() && (endpoint.scheme == "http" || endpoint.scheme == "https")) {
            result = endpoint;
        }
    }
    curl_url_cleanup(handle);
    return result;
}

// Brackets are stripped so "[::1]" parses as IPv6. Such hosts cannot take a bucket subdomain, so
// target_for uses path style for them.
bool is_ip_or_localhost(const std::string& host) {
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    in_addr v4{};
    return inet_pton(AF_INET, bare.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
}

// Bucket names that can be a DNS label under TLS wildcard certificates.
bool is_virtual_host_compatible(const std::string& bucket) {
    // 3 to 63 lowercase letters, digits and hyphens, with no hyphen at either end. Dots are
    // refused, so "my.bucket" goes path style unless the style is "virtual".
    if (bucket.size() < 3 || bucket.size() > 63) return false;
    if (bucket.front() == '-' || bucket.back() == '-') return false;
    return std::all_of(bucket.begin(), bucket.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '-';
    });
}

// Directory buckets of S3 Express One Zone: "name--azid--x-s3".
std::optional<std::string> express_zone(const std::string& bucket) {
    // "logs--az9--x-s3" gives "az9": the stem is "logs--az9", its last "--" is at 4, and the text
    // from 6 on is the zone. A stem with no "--", or nothing after it, gives nothing.
    if (!bucket.ends_with("--x-s3")) return std::nullopt;
    const std::string stem = bucket.substr(0, bucket.size() - 6);
    const auto dash = stem.rfind("--");
    if (dash == std::string::npos || dash + 2 >= stem.size()) return std::nullopt;
    return stem.substr(dash + 2);
}

struct Target {
    std::string url_prefix;  // scheme://host[:port][/base], to which "/key" or "/" is added
    std::string region;
    std::string service = "s3";
    bool path_style = false;
};

// The region is the one learnt from a redirect, else the configured one, else us-east-1.
std::expected<Target, S3FailureKind> target_for(const S3Client::State& state,
                                                const std::string& bucket) {
    const AwsConfig& config = state.config;
    Target target;
    target.region = config.region.value_or("us-east-1");
    if (auto it = state.bucket_regions.find(bucket); it != state.bucket_regions.end()) {
        target.region = it->second;
    }
    // "path" and "virtual" force a style. Any other value, such as the default "auto", decides by
    // the bucket name.
    const std::string style = config.setting("s3.addressing_style").value_or("auto");
    const auto zone = express_zone(bucket);
    if (zone) target.service = "s3express";

    Endpoint endpoint;
    if (auto url = config.endpoint_url("S3", "s3")) {
        auto parsed = parse_endpoint(*url);
        if (!parsed) return std::unexpected(S3FailureKind::Construction);
        endpoint = *parsed;
        // With a configured endpoint, path style is used when asked, for an IP or localhost host,
        // or for a bucket that can't be a DNS label unless virtual is forced.
        target.path_style = style == "path" || is_ip_or_localhost(endpoint.host) ||
                            (style != "virtual" && !is_virtual_host_compatible(bucket));
    } else {
        const bool fips =
            aws_bool(config.env_or_setting("AWS_USE_FIPS_ENDPOINT", "use_fips_endpoint"));
        const bool dualstack = aws_bool(config.env_or_setting("AWS_USE_DUALSTACK_ENDPOINT",
                                                              "use_dualstack_endpoint")) ||
                               aws_bool(config.setting("s3.use_dualstack_endpoint"));
        // Built AWS hosts only. In region eu-west-1 with both FIPS and dual-stack this gives
        // "s3-fips.dualstack.eu-west-1.amazonaws.com". Regions starting "cn-" use the
        // amazonaws.com.cn suffix.
        const std::string suffix =
            target.region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
        endpoint.scheme = "https";
        if (zone) {
            endpoint.host = fmt::format("s3express-{}.{}.{}", *zone, target.region, suffix);
        } else {
            endpoint.host = fmt::format("{}{}.{}.{}", fips ? "s3-fips" : "s3",
                                        dualstack ? ".dualstack" : "", target.region, suffix);
        }
        // A directory bucket on a built host is always virtual-hosted, whatever the style setting.
        target.path_style = !zone && (style == "path" ||
                                      (style != "virtual" && !is_virtual_host_compatible(bucket)));
    }
    std::string host = endpoint.host;
    // A bare IPv6 host is bracketed so that the port appended below stays separable.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    if (!target.path_style) host = bucket + "." + host;
    target.url_prefix = endpoint.scheme + "://" + host;
    if (!endpoint.port.empty()) target.url_prefix += ":" + endpoint.port;
    target.url_prefix += endpoint.base_path;
    if (target.path_style) target.url_prefix += "/" + aws_uri_encode(bucket, false);
    return target;
}

// Temporary credentials are renewed this long before they lapse, so that no request of a long
// run is signed with keys that expire on the way.
constexpr std::time_t kCredentialRenewalMargin = 10 * 60;

// Credentials without an expiration never lapse here. Ones with an expiration count as lapsing ten
// minutes before it.
bool about_to_lapse(const Credentials& credentials, std::time_t now) {
    return credentials.expiration && *credentials.expiration <= now + kCredentialRenewalMargin;
}

// Resolves once, and again only for keys within the renewal margin. Runs under state.mutex, from
// signing_for.
std::expected<Credentials, S3FailureKind> base_credentials(S3Client::State& state) {
    const std::time_t now = std::time(nullptr);
    if (!state.credentials) {
        state.credentials = resolve_credentials(state.config);
    } else if (*state.credentials && about_to_lapse(**state.credentials, now)) {
        // Keys still valid are kept when the renewal fails; lapsed ones are never used.
        auto renewed = resolve_credentials(state.config);
        // A failed renewal replaces the keys, with its error, only once they have expired, and
        // that error then stays.
        if (renewed || (*state.credentials)->expiration <= now) state.credentials = renewed;
    }
    if (!*state.credentials) return std::unexpected(S3FailureKind::Construction);
    return **state.credentials;
}

// Transport failures map one to one, except that Excess becomes Response. An unlisted kind falls
// back to Dispatch, and the reason text is carried over.
std::expected<HttpResponse, S3Failure> to_response(std::expected<HttpResponse, HttpFailure> sent) {
    if (sent) return std::move(*sent);
    HttpFailure& failure = sent.error();
    const auto kind = [&] {
        switch (failure.kind) {
            case HttpFailureKind::Construction:
                return S3FailureKind::Construction;
            case HttpFailureKind::Timeout:
                return S3FailureKind::Timeout;
            case HttpFailureKind::Dispatch:
                return S3FailureKind::Dispatch;
            case HttpFailureKind::Body:
                return S3FailureKind::Body;
            case HttpFailureKind::TooLong:
                return S3FailureKind::TooLong;
            case HttpFailureKind::Excess:
                return S3FailureKind::Response;
        }
        return S3FailureKind::Dispatch;
    }();
    return std::unexpected(S3Failure{kind, std::move(failure.reason)});
}

// Only the CA bundle and connect timeout come from the configuration. Callers add URL, signing,
// headers and body limit.
HttpRequest base_request(const AwsConfig& config) {
    HttpRequest request;
    request.ca_bundle = config.ca_bundle;
    request.connect_timeout = config.connect_timeout;
    return request;
}

// The signing identity of a request to `bucket`: the chain's credentials, or for an S3 Express
// directory bucket a session from CreateSession unless session authentication is switched off.
std::expected<SigV4, S3Failure> signing_for(S3Client::State& state, const std::string& bucket,
                                            const Target& target) {
    auto credentials = base_credentials(state);
    if (!credentials) return std::unexpected(S3Failure{credentials.error(), {}});
    // Region and service come from target, so a directory bucket is signed for s3express even when
    // session authentication is off.
    SigV4 signing{target.region, target.service, *credentials};
    if (target.service != "s3express" ||
        aws_bool(state.config.env_or_setting("AWS_S3_DISABLE_EXPRESS_SESSION_AUTH",
                                             "s3_disable_express_session_auth"))) {
        return signing;
    }
    // Sessions last minutes, shorter than a long collection: renew one that is about to end.
    const auto it = state.express_sessions.find(bucket);
    // A session is made when none is cached or the cached one ends within 30 seconds.
    // CreateSession is signed with the base credentials and runs while send holds state.mutex, so
    // other requests wait for it.
    if (it == state.express_sessions.end() ||
        (it->second.expiry && *it->second.expiry <= std::time(nullptr) + 30)) {
        HttpRequest request = base_request(state.config);
        request.url = target.url_prefix + "/?session=";
        request.signing = signing;
        request.max_body_bytes = kMaxListPageBytes;
        request.headers.emplace_back("x-amz-content-sha256", empty_payload_sha256);
        auto response =
            to_response(http_send_with_retries(request, RetryPolicy{state.config.max_attempts}));
        if (!response) return std::unexpected(std::move(response.error()));
        if (response->status != 200) return std::unexpected(S3Failure{S3FailureKind::Service, {}});
        // The first AccessKeyId, SecretAccessKey and SessionToken under Credentials are taken. Any
        // of them missing is a Response failure, and nothing is cached.
        auto events = scan_xml(response->body);
        if (!events) return std::unexpected(S3Failure{S3FailureKind::Response, {}});
        auto key = first_leaf(*events, "Credentials/AccessKeyId");
        auto secret = first_leaf(*events, "Credentials/SecretAccessKey");
        auto token = first_leaf(*events, "Credentials/SessionToken");
        if (!key || !secret || !token)
            return std::unexpected(S3Failure{S3FailureKind::Response, {}});
        auto expiration = first_leaf(*events, "Credentials/Expiration");
        // An Expiration that does not parse leaves both the credentials and the session without
        // expiry.
        const auto expiry = expiration ? parse_utc_time(*expiration) : std::nullopt;
        state.express_sessions[bucket] = {Credentials{*key, *secret, *token, expiry}, expiry};
    }
    // The session's keys replace the base ones, and its token travels in x-amz-s3session-token.
    signing.credentials = state.express_sessions[bucket].credentials;
    signing.token_header = "x-amz-s3session-token";
    return signing;
}

// A transfer handle for one request, returned to the idle list when the request is done.
class PooledConnection {
  public:
    // Takes the handle most recently given back, or makes a new one when none is idle. The idle
    // list grows to the largest number of requests that ran at once.
    explicit PooledConnection(S3Client::State& state) : state_(state) {
        std::lock_guard lock(state_.mutex);
        if (!state_.idle_connections.empty()) {
            connection_ = std::move(state_.idle_connections.back());
            state_.idle_connections.pop_back();
        }
        if (!connection_) connection_ = std::make_unique<HttpConnection>();
    }
    ~PooledConnection() {
        std::lock_guard lock(state_.mutex);
        // Gives the handle back under the mutex when the request ends, on every return path of
        // send.
        state_.idle_connections.push_back(std::move(connection_));
    }
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    HttpConnection* get() const { return connection_.get(); }

  private:
    S3Client::State& state_;
    std::unique_ptr<HttpConnection> connection_;
};

// Sends a signed GET for `path_and_query` (already encoded) on the bucket's endpoint, once more
// in the bucket's own region when the service names another one. The shared state is locked
// only while the request is prepared, so requests of several threads travel at once.
std::expected<HttpResponse, S3Failure> send(
    S3Client::State& state, const std::string& bucket, const std::string& path_and_query,
    std::uint64_t max_body,
    const std::vector<std::pair<std::string, std::string>>& extra_headers = {}) {
    // Both rounds of the loop use this same handle.
    PooledConnection connection(state);
    for (int round = 0;; ++round) {
        HttpRequest request = base_request(state.config);
        std::string region_used;
        {
            std::lock_guard lock(state.mutex);
            auto target = target_for(state, bucket);
            if (!target) return std::unexpected(S3Failure{target.error(), {}});
            auto signing = signing_for(state, bucket, *target);
            if (!signing) return std::unexpected(std::move(signing.error()));
            request.url = target->url_prefix + path_and_query;
            request.max_body_bytes = max_body;
            request.signing = *signing;
            region_used = target->region;
        }
        // S3 requires the payload digest as a signed header; these requests have no body.
        request.headers.emplace_back("x-amz-content-sha256", empty_payload_sha256);
        // Extra headers go after the payload digest, in the caller's order.
        for (const auto& header : extra_headers) request.headers.push_back(header);
        auto response = to_response(http_send_with_retries(
            request, RetryPolicy{state.config.max_attempts}, connection.get()));
        if (!response) return response;
        const auto region = response->headers.find("x-amz-bucket-region");
        // Only the first answer can redirect: a 301 or 400 naming a region other than the one
        // signed for, and only without a configured endpoint. A second such answer is returned as
        // it is.
        if (round == 0 && (response->status == 301 || response->status == 400) &&
            region != response->headers.end() && region->second != region_used &&
            !state.config.endpoint_url("S3", "s3")) {
            std::lock_guard lock(state.mutex);
            // Kept for every later request to this bucket, not just the retry.
            state.bucket_regions[bucket] = region->second;
            continue;
        }
        return response;
    }
}

// "bytes FIRST-LAST/TOTAL" of a 206 answer.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

std::optional<ContentRange> parse_content_range(std::string_view text) {
    constexpr std::string_view kUnit = "bytes ";
    if (!text.starts_with(kUnit)) return std::nullopt;
    const char* at = text.data() + kUnit.size();
    const char* const end = text.data() + text.size();
    // A decimal number, then `separator`, or the end of the text when there is none.
    const auto number = [&](std::uint64_t& value, std::optional<char> separator) {
        const auto [ptr, ec] = std::from_chars(at, end, value);
        if (ec != std::errc()) return false;
        if (!separator) return ptr == end;
        if (ptr == end || *ptr != *separator) return false;
        at = ptr + 1;
        return true;
    };
    ContentRange range;
    if (!number(range.first, '-') || !number(range.last, '/') ||
        !number(range.total, std::nullopt)) {
        return std::nullopt;
    }
    return range;
}

// Whether a 206 answer is the part asked: it starts at the offset, ends at the part's end or
// the object's, and its body is that long; for a first read of a listed object, the total is
// the listed size.
bool is_part_asked(const ContentRange& range, std::uint64_t body_size, std::uint64_t offset,
                   std::uint64_t last, const std::optional<ListedSize>& listed) {
    // For offset 100, last 199 and a 150-byte object, the answer must be "bytes 100-149/150" with
    // a 50-byte body. A total at or below the offset puts the part past the end.
    if (range.first != offset || range.total <= offset) return false;
    if (range.last != std::min(last, range.total - 1)) return false;
    if (body_size != range.last - range.first + 1) return false;
    // The listed size is checked only on a first read.
    return !listed || !listed->first_read || range.total == listed->bytes;
}

}  // namespace

// Uses a fresh state built from the configuration, so no learnt region applies. Returns the prefix
// to which "/key" is appended.
std::expected<std::string, S3FailureKind> s3_bucket_url(const AwsConfig& config,
                                                        const std::string& bucket) {
    S3Client::State state;
    state.config = config;
    auto target = target_for(state, bucket);
    if (!target) return std::unexpected(target.error());
    return target->url_prefix;
}

std::string listing_fault(const std::string& bucket, const std::string& prefix,
                          std::string_view what) {
    return fmt::format("response error: listing of s3://{}/{} returned {}", shown_name(bucket),
                       shown_name(prefix), what);
}

std::string shown_name(std::string_view raw) {
    return xml::escape_outside_text(to_utf8_lossy(raw));
}

// Copies of the client share credentials, sessions, learnt regions and idle connections through
// state_.
S3Client S3Client::from_config(AwsConfig config) {
    S3Client client;
    client.state_ = std::make_shared<State>();
    client.state_->config = std::move(config);
    return client;
}

std::expected<ListPage, S3Failure> S3Client::list_objects_v2(
    const std::string& bucket, const std::string& prefix,
    const std::optional<std::string>& continuation_token) const {
    // Parameters in canonical (sorted) order, encoded once here: the query is signed as it
    // stands.
    std::string query = "/?";
    // continuation-token sorts before encoding-type, so putting it first keeps the order sorted.
    // encoding-type=url has keys come back percent-encoded; a broken escape surfaces as
    // BadEncoding below.
    if (continuation_token)
        query += "continuation-token=" + aws_uri_encode(*continuation_token, false) + "&";
    query += fmt::format("encoding-type=url&list-type=2&max-keys={}&prefix={}", kListPageKeys,
                         aws_uri_encode(prefix, false));
    auto response = send(*state_, bucket, query, kMaxListPageBytes);
    if (!response) {
        S3Failure failure = std::move(response.error());
        // A Body failure that brought no reason becomes Response.
        if (failure.kind == S3FailureKind::TooLong) {
            failure.reason =
                fmt::format("listing page larger than 16 MiB from s3://{}/{}", bucket, prefix);
        } else if (failure.kind == S3FailureKind::Body && failure.reason.empty()) {
            failure.kind = S3FailureKind::Response;
        }
        return std::unexpected(std::move(failure));
    }
    // Any status outside 2xx is a Service failure, without the status.
    if (response->status < 200 || response->status >= 300)
        return std::unexpected(S3Failure{S3FailureKind::Service, {}});
    // At most kListPageKeys keys are allowed in one page, the number the query asked for.
    auto page = read_list_page(std::make_shared<const std::string>(std::move(response->body)),
                               kListPageKeys);
    if (!page) {
        const ListPageError& error = page.error();
        switch (error.kind) {
            case ListPageError::Kind::TooManyKeys:
                return std::unexpected(S3Failure{
                    S3FailureKind::Response,
                    fmt::format("response error: listing page with more than the {} keys asked "
                                "from s3://{}/{}",
                                kListPageKeys, bucket, prefix)});
            case ListPageError::Kind::NoSize:
                return std::unexpected(S3Failure{
                    S3FailureKind::Response,
                    listing_fault(bucket, prefix,
                                  fmt::format("key '{}' without a size", shown_name(error.text)))});
            case ListPageError::Kind::BadEncoding:
                return std::unexpected(S3Failure{
                    S3FailureKind::Response,
                    listing_fault(
                        bucket, prefix,
                        fmt::format("'{}' with a broken percent escape", shown_name(error.text)))});
            // Malformed falls through to a Response failure without a reason.
            case ListPageError::Kind::Malformed:
                break;
        }
        return std::unexpected(S3Failure{S3FailureKind::Response, {}});
    }
    return std::move(*page);
}

std::expected<ObjectRange, ObjectRangeFailure> S3Client::get_object_range(
    const std::string& bucket, const std::string& key, std::uint64_t offset, std::uint64_t length,
    const std::optional<std::string>& if_match, const std::optional<ListedSize>& listed) const {
    // A zero length cannot be written as an inclusive byte range, so it fails as Construction with
    // status 0.
    if (length == 0) return std::unexpected(ObjectRangeFailure{S3FailureKind::Construction, 0, {}});
    // The range is inclusive: offset 100 with length 100 asks for "bytes=100-199".
    const std::uint64_t last = offset + length - 1;
    std::vector<std::pair<std::string, std::string>> headers{
        {"Range", fmt::format("bytes={}-{}", offset, last)}};
    // Under HTTP, an etag mismatch answers 412, which falls to the Service failure at the end with
    // that status.
    if (if_match) headers.emplace_back("If-Match", *if_match);
    // The body limit is the length asked, so a longer body fails as TooLong, with a reason naming
    // that length.
    auto response = send(*state_, bucket, "/" + aws_uri_encode(key, true), length, headers);
    if (!response) {
        S3Failure& failure = response.error();
        if (failure.kind == S3FailureKind::TooLong)
            failure.reason = fmt::format("body longer than the {} bytes asked", length);
        return std::unexpected(ObjectRangeFailure{failure.kind, 0, std::move(failure.reason)});
    }
    // Bytes of another part, or of another object, are never taken for the part asked.
    const auto not_the_part = [&](const std::string& what) {
        return std::unexpected(ObjectRangeFailure{
            S3FailureKind::Response, response->status,
            fmt::format("response error: ranged read of s3://{}/{} returned {} for {}-{}",
                        shown_name(bucket), shown_name(key), what, offset, last),
            true});
    };
    ObjectRange range;
    // The etag is kept whatever the status, including for the empty-object answer.
    if (const auto etag = response->headers.find("etag"); etag != response->headers.end())
        range.etag = etag->second;
    const std::uint64_t body_size = response->body.size();
    // A 206 must carry a Content-Range that parses and describes exactly the part asked. The
    // object's size is its total.
    if (response->status == 206) {
        const auto content_range = response->headers.find("content-range");
        const auto answered = content_range == response->headers.end()
                                  ? std::nullopt
                                  : parse_content_range(content_range->second);
        if (!answered) return std::unexpected(ObjectRangeFailure{S3FailureKind::Response, 206, {}});
        if (!is_part_asked(*answered, body_size, offset, last, listed)) {
            return not_the_part(
                fmt::format("bytes {}-{}/{}", answered->first, answered->last, answered->total));
        }
        range.object_size = answered->total;
    } else if (response->status == 200) {
        // A store that ignores Range sends the whole object; one within the part asked is taken.
        if (offset != 0 || (listed && body_size != listed->bytes))
            return not_the_part(fmt::format("a whole object of {} bytes", body_size));
        range.object_size = body_size;
    } else if (response->status == 416 && listed && offset < listed->bytes) {
        return std::unexpected(ObjectRangeFailure{
            S3FailureKind::Response, 416,
            fmt::format("the store refused the range {}-{} of an object listed at {} bytes", offset,
                        last, listed->bytes),
            true});
    } else if (response->status == 416 && offset == 0) {
        // The first byte of an empty object is past its end.
        range.object_size = 0;
        return range;
    } else {
        // Every other status, including 416 past offset 0, fails as Service with the status kept.
        return std::unexpected(ObjectRangeFailure{S3FailureKind::Service, response->status, {}});
    }
    range.bytes = std::move(response->body);
    return range;
}

std::expected<std::string, S3Failure> S3Client::get_object(const std::string& bucket,
                                                           const std::string& key,
                                                           std::uint64_t max_bytes) const {
    auto response = send(*state_, bucket, "/" + aws_uri_encode(key, true), max_bytes);
    if (!response) return std::unexpected(std::move(response.error()));
    // Unlike the listing, this failure keeps the answer's status.
    if (response->status < 200 || response->status >= 300)
        return std::unexpected(S3Failure{S3FailureKind::Service, {}, response->status});
    return std::move(response->body);
}

}  // namespace pelvane::storage
