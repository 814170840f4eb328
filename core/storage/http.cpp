// libcurl transport: SigV4 through CURLOPT_AWS_SIGV4, bounded time-outs, retry with backoff.
#include "core/storage/http.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <curl/curl.h>
#include <fmt/core.h>

namespace pelvane::storage {

namespace {

struct Exchange {
    HttpResponse response;
    bool headers_done = false;
    std::optional<std::uint64_t> max_body;
    std::optional<std::uint64_t> announced;  // the final answer's Content-Length
    std::uint64_t received = 0;
    bool too_long = false;
    bool excess = false;  // libcurl dropped bytes past the Content-Length
    // An exception cannot pass through the transfer's C frames: a callback that fails keeps it
    // here and stops the transfer, and it is rethrown once the transfer has returned.
    std::exception_ptr failure;
};

// Bodies are held whole; one allocation of the announced length (up to a bound, so a hostile
// header cannot reserve gigabytes) instead of doubling as the bytes arrive.
constexpr std::size_t kMaxBodyReservation = 64 * 1024 * 1024;

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, Exchange* exchange) {
    const std::size_t n = size * count;
    std::string& body = exchange->response.body;
    if (exchange->max_body && n > *exchange->max_body - body.size()) {
        exchange->too_long = true;
        return 0;  // stops the transfer; the connection is closed with it
    }
    if (body.empty() && exchange->announced) {
        std::uint64_t reserve = std::min<std::uint64_t>(*exchange->announced, kMaxBodyReservation);
        if (exchange->max_body) reserve = std::min(reserve, *exchange->max_body);
        body.reserve(static_cast<std::size_t>(reserve));
    }
    body.append(data, n);
    exchange->received += n;
    return n;
}

std::size_t take_header(char* data, std::size_t size, std::size_t count, Exchange* exchange) {
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->response.headers.clear();
        exchange->headers_done = false;
        exchange->announced.reset();
        // Interim 1xx answers are followed by the final status line.
        const auto space = line.find(' ');
        exchange->response.status = space == std::string_view::npos
                                        ? 0
                                        : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        if (exchange->response.status >= 200) {
            exchange->headers_done = true;
            const auto length = exchange->response.headers.find("content-length");
            if (length != exchange->response.headers.end())
                exchange->announced = decimal(length->second);
            // Refused on the announcement, before a byte of the body is waited for.
            if (exchange->max_body && exchange->announced &&
                *exchange->announced > *exchange->max_body) {
                exchange->too_long = true;
                return 0;
            }
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        exchange->response.headers[name] = std::string(value);
    }
    return size * count;
}

// A libcurl callback around one of the two above. An exception must not cross libcurl's C code:
// it is kept for the caller, and returning a count other than the one given stops the transfer.
template <std::size_t (*Take)(char*, std::size_t, std::size_t, Exchange*)>
std::size_t keep_failure(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    try {
        return Take(data, size, count, exchange);
    } catch (...) {
        exchange->failure = std::current_exception();
        return 0;
    }
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl ends a read at the Content-Length and drops what follows in the same read, closing
// the connection; only its informational text tells of it.
int watch_transfer(CURL*, curl_infotype type, char* data, std::size_t size, void* user) noexcept {
    constexpr std::string_view kExcess = "Excess found";
    if (type == CURLINFO_TEXT && std::string_view(data, size).starts_with(kExcess))
        static_cast<Exchange*>(user)->excess = true;
    return 0;
}

// Whether bytes wait on an idle connection's socket: an answer is over, so they can only be
// more body than the answer announced, and would be read as the start of the next answer.
bool has_pending_bytes(int socket) {
    if (socket < 0) return false;
    pollfd watched{socket, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0 || (watched.revents & POLLIN) == 0) return false;
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

HttpFailure failure_of(CURL* h, CURLcode code, const Exchange& exchange, const SpeedFloor& floor) {
    HttpFailure failure{HttpFailureKind::Dispatch, curl_easy_strerror(code), {}};
    // Nothing of the request sent: the time-out was the connection's, not the speed floor's.
    long sent = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    if (exchange.too_long && exchange.max_body) {
        failure.kind = HttpFailureKind::TooLong;
        failure.reason = fmt::format("body longer than the {} bytes allowed", *exchange.max_body);
    } else if (code == CURLE_OPERATION_TIMEDOUT && sent > 0) {
        failure.kind = HttpFailureKind::Timeout;
        failure.reason = fmt::format("timed out: fewer than {} bytes a second for {} s",
                                     floor.bytes_per_second, floor.window.count());
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        failure.kind = HttpFailureKind::Timeout;  // the connection time-out: no answer at all
    } else if (exchange.headers_done) {
        failure.kind = HttpFailureKind::Body;
        if (exchange.announced && exchange.received < *exchange.announced) {
            failure.reason = fmt::format("body ended after {} of {} bytes", exchange.received,
                                         *exchange.announced);
        }
    } else {
        switch (code) {
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_BAD_FUNCTION_ARGUMENT:
            case CURLE_NOT_BUILT_IN:
            case CURLE_UNKNOWN_OPTION:
                failure.kind = HttpFailureKind::Construction;
                break;
            default:
                break;
        }
    }
    return failure;
}

// Failures that another attempt cannot mend.
bool is_permanent(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL;
}

thread_local CURLcode last_code = CURLE_OK;

constexpr std::array<std::string_view, 17> retryable_codes = {
    "Throttling",
    "ThrottlingException",
    "ThrottledException",
    "RequestThrottledException",
    "TooManyRequestsException",
    "ProvisionedThroughputExceededException",
    "TransactionInProgressException",
    "RequestLimitExceeded",
    "BandwidthLimitExceeded",
    "LimitExceededException",
    "RequestThrottled",
    "SlowDown",
    "PriorRequestNotComplete",
    "EC2ThrottledException",
    "RequestTimeout",
    "RequestTimeoutException",
    "InternalError",
};

bool is_retryable_answer(const HttpResponse& response) {
    if (response.status == 429 || response.status == 500 || response.status == 502 ||
        response.status == 503 || response.status == 504) {
        return true;
    }
    if (response.status < 400) return false;
    for (const auto code : retryable_codes) {
        if (response.body.find(fmt::format("<Code>{}</Code>", code)) != std::string::npos ||
            response.body.find(fmt::format("\"{}\"", code)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string aws_uri_encode(std::string_view bytes, bool keep_slash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' ||
            (keep_slash && c == '/')) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

namespace {

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Header values come from the environment and from files (session and bearer tokens, key
// ids); a line break in one would smuggle further headers into the request.
bool has_clean_header_lines(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (has_line_break(name) || has_line_break(value)) return false;
    }
    if (!request.signing) return true;
    const Credentials& credentials = request.signing->credentials;
    return !has_line_break(credentials.access_key_id) &&
           !has_line_break(credentials.session_token.value_or("")) &&
           !has_line_break(request.signing->region);
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpConnection::HttpConnection() : handle_((global_init(), curl_easy_init())) {}

HttpConnection::~HttpConnection() {
    if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

void HttpConnection::discard() {
    if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = curl_easy_init();
    kept_socket = -1;
}

SpeedFloor store_speed_floor() {
    // PELVANE_TEST_S3_LOW_SPEED_TIME is a test setting: it shortens the window (in seconds) so
    // that the tests of stalled and dripping stores run in seconds. Read once, here only.
    static const SpeedFloor floor = [] {
        SpeedFloor chosen;
        if (const char* text = std::getenv("PELVANE_TEST_S3_LOW_SPEED_TIME")) {
            if (const auto seconds = decimal(text); seconds && *seconds >= 1 && *seconds <= 30)
                chosen.window = std::chrono::seconds(*seconds);
        }
        return chosen;
    }();
    return floor;
}

std::expected<HttpResponse, HttpFailure> http_send(const HttpRequest& request,
                                                   HttpConnection* connection) {
    global_init();
    last_code = CURLE_OK;
    if (!has_clean_header_lines(request)) {
        return std::unexpected(
            HttpFailure{HttpFailureKind::Construction, "a header value holds a line break", {}});
    }

    std::unique_ptr<CURL, CurlDeleter> own;
    CURL* h = nullptr;
    if (connection != nullptr && has_pending_bytes(connection->kept_socket)) connection->discard();
    if (connection != nullptr && connection->handle() != nullptr) {
        h = static_cast<CURL*>(connection->handle());
        curl_easy_reset(h);  // options go, the pool of open connections stays
    } else {
        own.reset(curl_easy_init());
        h = own.get();
    }
    if (h == nullptr) {
        return std::unexpected(HttpFailure{HttpFailureKind::Construction, "curl_easy_init", {}});
    }
    Exchange exchange;
    exchange.max_body = request.max_body_bytes;
    curl_slist* raw_headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        raw_headers = curl_slist_append(raw_headers, fmt::format("{}: {}", name, value).c_str());
    }
    if (request.signing && request.signing->credentials.session_token) {
        raw_headers =
            curl_slist_append(raw_headers, fmt::format("{}: {}", request.signing->token_header,
                                                       *request.signing->credentials.session_token)
                                               .c_str());
    }
    // No "Expect:" suppression header: curl would sign it although it never sends it, and the
    // request bodies here are far below curl's 100-continue threshold anyway.
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);
    std::string sigv4_provider;

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_bundle) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_bundle->c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT,
                     std::max(1L, request.speed_floor.bytes_per_second));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(request.speed_floor.window.count())));
    // Informational texts go to `watch_transfer` only, never to standard error.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watch_transfer);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_failure<take_body>);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keep_failure<take_header>);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.method == "POST" || request.method == "PUT" || !request.body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    if (request.signing) {
        sigv4_provider =
            fmt::format("aws:amz:{}:{}", request.signing->region, request.signing->service);
        if (curl_easy_setopt(h, CURLOPT_AWS_SIGV4, sigv4_provider.c_str()) != CURLE_OK) {
            return std::unexpected(
                HttpFailure{HttpFailureKind::Construction, "no SigV4 support", {}});
        }
        curl_easy_setopt(h, CURLOPT_USERNAME, request.signing->credentials.access_key_id.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD,
                         request.signing->credentials.secret_access_key.c_str());
    }

    const CURLcode code = curl_easy_perform(h);
    if (connection != nullptr) connection->kept_socket = -1;
    if (exchange.failure) std::rethrow_exception(exchange.failure);
    last_code = code;
    if (code != CURLE_OK) {
        return std::unexpected(failure_of(h, code, exchange, request.speed_floor));
    }
    // Over TLS the raw socket may rightly hold more records (session tickets, alerts), so only
    // a plain HTTP/1 stream is inspected.
    curl_socket_t socket = CURL_SOCKET_BAD;
    char* scheme = nullptr;
    long version = 0;
    curl_easy_getinfo(h, CURLINFO_SCHEME, &scheme);
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
    if (scheme != nullptr && strcasecmp(scheme, "http") == 0 &&
        (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1)) {
        curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket);
    }
    if (exchange.excess || has_pending_bytes(socket)) {
        // More bytes than announced: this answer is suspect and the stream is out of step, so
        // the connection goes rather than back to the pool.
        if (connection != nullptr) connection->discard();
        return std::unexpected(
            HttpFailure{HttpFailureKind::Excess, "more body than announced",
                        fmt::format("body longer than its Content-Length of {} bytes",
                                    exchange.announced.value_or(exchange.received))});
    }
    if (connection != nullptr) connection->kept_socket = static_cast<int>(socket);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = status;
    return std::move(exchange.response);
}

std::expected<HttpResponse, HttpFailure> http_send_with_retries(const HttpRequest& request,
                                                                const RetryPolicy& policy,
                                                                HttpConnection* connection) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    const int attempts = std::max(1, policy.max_attempts);
    for (int attempt = 1;; ++attempt) {
        auto result = http_send(request, connection);
        bool retry = false;
        if (result) {
            retry = is_retryable_answer(*result);
        } else {
            const auto kind = result.error().kind;
            retry = (kind == HttpFailureKind::Timeout || kind == HttpFailureKind::Dispatch ||
                     kind == HttpFailureKind::Body) &&
                    !is_permanent(last_code);
        }
        if (!retry || attempt >= attempts) return result;
        const double ceiling =
            std::min<double>(static_cast<double>(policy.max_backoff.count()),
                             1000.0 * static_cast<double>(1ULL << std::min(attempt - 1, 20)));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long>(jitter(random) * ceiling)));
    }
}

}  // namespace pelvane::storage
