// libcurl transport: SigV4 through CURLOPT_AWS_SIGV4, bounded time-outs, retry with backoff.
#include "core/storage/http.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <deque>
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

// Bytes moved, sampled once a second, over the last window: a transfer whose window has elapsed
// with fewer than floor x window bytes in it is too slow. libcurl's own low-speed rule starts its
// count afresh whenever the speed of the moment is above the floor, so bursts far apart would
// pass it; this one is an average.
struct SpeedWatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::deque<curl_off_t> moved_at;  // moved_at[i]: bytes moved by second `first + i`
    long first = 0;
    curl_off_t last_moved = 0;
    long bytes_per_second = 1024;
    long window = 30;

    bool too_slow(curl_off_t moved) {
        const long now = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
        // A second the callback missed holds what was known before it, which only favours the
        // transfer.
        while (first + static_cast<long>(moved_at.size()) < now) moved_at.push_back(last_moved);
        if (first + static_cast<long>(moved_at.size()) == now) moved_at.push_back(moved);
        last_moved = moved;
        while (!moved_at.empty() && first < now - window) {
            moved_at.pop_front();
            ++first;
        }
        if (now < window || moved_at.empty() || first != now - window) return false;
        return moved - moved_at.front() < static_cast<curl_off_t>(window) * bytes_per_second;
    }
};

struct Exchange {
    HttpResponse response;
    bool headers_done = false;
    std::optional<std::uint64_t> max_body;   // for a 2xx answer
    std::optional<std::uint64_t> announced;  // the final answer's Content-Length
    std::uint64_t received = 0;
    bool too_long = false;
    bool error_too_long = false;  // an answer other than 2xx past kMaxErrorBody
    bool too_slow = false;
    bool excess = false;  // libcurl dropped bytes past the Content-Length
    SpeedWatch speed;
    // An exception cannot pass through the transfer's C frames: a callback that fails keeps it
    // here and stops the transfer, and it is rethrown once the transfer has returned.
    std::exception_ptr failure;
};

// Bodies are held whole; one allocation of the announced length (up to a bound, so a hostile
// header cannot reserve gigabytes) instead of doubling as the bytes arrive.
constexpr std::size_t kMaxBodyReservation = 64 * 1024 * 1024;

// The limit asked of a request bounds what it asks for, a 2xx body; the error document of any
// other answer is short whatever part of an object was asked, and is bounded by this instead.
constexpr std::uint64_t kMaxErrorBody = 64 * 1024;

bool is_success(long status) {
    return status >= 200 && status < 300;
}

std::optional<std::uint64_t> body_limit(const Exchange& exchange) {
    if (is_success(exchange.response.status)) return exchange.max_body;
    return kMaxErrorBody;
}

// Marks the answer as over its limit; false (stop the transfer) when it is.
bool within_limit(Exchange* exchange, std::uint64_t length) {
    const auto limit = body_limit(*exchange);
    if (!limit || length <= *limit) return true;
    if (is_success(exchange->response.status))
        exchange->too_long = true;
    else
        exchange->error_too_long = true;
    return false;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, Exchange* exchange) {
    const std::size_t n = size * count;
    std::string& body = exchange->response.body;
    // Stops the transfer; the connection is closed with it.
    if (!within_limit(exchange, static_cast<std::uint64_t>(body.size()) + n)) return 0;
    if (body.empty() && exchange->announced) {
        std::uint64_t reserve = std::min<std::uint64_t>(*exchange->announced, kMaxBodyReservation);
        if (const auto limit = body_limit(*exchange)) reserve = std::min(reserve, *limit);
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
            if (exchange->announced && !within_limit(exchange, *exchange->announced)) return 0;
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

// libcurl ends a read at the Content-Length (or at the last chunk) and drops what follows in
// the same read; only its informational text tells of it. The verbose stream this listens to
// also carries the request headers (Authorization, the session token) and the bodies, secrets
// among them: everything but the informational text is dropped here unread, nothing is kept
// or printed, and the stream is switched off again before the request returns.
int watch_transfer(CURL*, curl_infotype type, char* data, std::size_t size, void* user) noexcept {
    constexpr std::string_view kExcess = "Excess found";
    constexpr std::string_view kLeftovers = "Leftovers after chunking";
    if (type != CURLINFO_TEXT || user == nullptr) return 0;
    const std::string_view text(data, size);
    if (text.starts_with(kExcess) || text.starts_with(kLeftovers))
        static_cast<Exchange*>(user)->excess = true;
    return 0;
}

int watch_speed(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                curl_off_t uploaded) noexcept {
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange == nullptr || !exchange->speed.too_slow(downloaded + uploaded)) return 0;
    exchange->too_slow = true;
    return 1;  // ends the transfer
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

thread_local CURLcode last_code = CURLE_OK;
// The last failure came before a complete answer on a connection kept from an earlier request:
// the stream may have been out of step (late bytes of the earlier answer), so a fresh
// connection can mend it whatever libcurl made of the bytes.
thread_local bool last_on_kept_connection = false;

HttpFailure failure_of(CURL* h, CURLcode code, const Exchange& exchange, const SpeedFloor& floor) {
    HttpFailure failure{HttpFailureKind::Dispatch, curl_easy_strerror(code), {}};
    // Nothing of the request sent: the time-out was the connection's, not the speed floor's.
    long sent = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent);
    long connects = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    const bool timed_out = code == CURLE_OPERATION_TIMEDOUT || exchange.too_slow;
    if (exchange.too_long && exchange.max_body) {
        failure.kind = HttpFailureKind::TooLong;
        failure.reason = fmt::format("body longer than the {} bytes allowed", *exchange.max_body);
    } else if (exchange.error_too_long) {
        failure.kind = HttpFailureKind::Body;
        failure.reason = fmt::format("error answer {} longer than {} bytes",
                                     exchange.response.status, kMaxErrorBody);
    } else if (timed_out && sent > 0) {
        failure.kind = HttpFailureKind::Timeout;
        failure.reason = fmt::format("timed out: fewer than {} bytes a second for {} s",
                                     floor.bytes_per_second, floor.window.count());
    } else if (timed_out) {
        failure.kind = HttpFailureKind::Timeout;  // the connection time-out: no answer at all
    } else if (exchange.headers_done) {
        failure.kind = HttpFailureKind::Body;
        if (exchange.announced && exchange.received < *exchange.announced) {
            failure.reason = fmt::format("body ended after {} of {} bytes", exchange.received,
                                         *exchange.announced);
        }
    } else if (sent > 0) {
        // Sent, and the answer broke off or made no sense: a dispatch failure, never one of
        // construction, whatever code libcurl gave it.
        last_on_kept_connection = connects == 0;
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
    last_on_kept_connection = false;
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
    exchange.speed.bytes_per_second = request.speed_floor.bytes_per_second;
    exchange.speed.window = std::max(1L, static_cast<long>(request.speed_floor.window.count()));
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
    // On every way out, a handle kept for the next request points at nothing of this one and
    // says nothing more: the verbose stream carries the request's secrets.
    struct Quiet {
        CURL* h;
        ~Quiet() { now(); }
        void now() {
            if (h == nullptr) return;
            curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
            curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, nullptr);
            curl_easy_setopt(h, CURLOPT_DEBUGDATA, nullptr);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
            h = nullptr;
        }
    } quiet{h};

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
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watch_speed);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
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
        auto failure = failure_of(h, code, exchange, request.speed_floor);
        if (last_on_kept_connection && connection != nullptr) {
            quiet.now();  // before the handle goes
            connection->discard();
        }
        return std::unexpected(std::move(failure));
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
        if (connection != nullptr) {
            quiet.now();  // before the handle goes
            connection->discard();
        }
        return std::unexpected(HttpFailure{
            HttpFailureKind::Excess, "more body than announced",
            exchange.announced ? fmt::format("body longer than its Content-Length of {} bytes",
                                             *exchange.announced)
                               : std::string("more bytes after the answer's end")});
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
                    (last_on_kept_connection || !is_permanent(last_code));
        }
        if (!retry || attempt >= attempts) return result;
        // The kept connection was dropped: the next attempt goes out on a fresh one at once.
        if (!result && last_on_kept_connection) continue;
        const double ceiling =
            std::min<double>(static_cast<double>(policy.max_backoff.count()),
                             1000.0 * static_cast<double>(1ULL << std::min(attempt - 1, 20)));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long>(jitter(random) * ceiling)));
    }
}

}  // namespace pelvane::storage
