// Credential providers of the AWS chain, tried in the order the AWS CLI tries them.
#include "core/storage/aws_credentials.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "core/storage/xml_scan.hpp"

// environ is handed to posix_spawnp below, so a credential_process child inherits this process's
// whole environment.
extern char** environ;

namespace pelvane::storage {

namespace {

using Result = std::expected<Credentials, std::string>;
// Absent when the provider does not apply, so the chain goes on to the next one.
using Maybe = std::optional<Result>;

// Reads in binary mode, so line ends stay as stored. The result is absent only when the file
// cannot be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A key whose value is empty counts as absent, so "role_arn =" with nothing after it acts like a
// missing line. Callers never receive an empty string from here.
std::optional<std::string> get(const IniSection& section, const std::string& key) {
    const auto it = section.find(key);
    if (it == section.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// STS and single sign-on calls retry up to the configured max_attempts. The metadata services use
// metadata_attempts instead.
RetryPolicy retry_policy(const AwsConfig& config) {
    return RetryPolicy{config.max_attempts};
}

// The default is one second. Text that std::stod cannot read keeps that default. Anything below
// 0.1 s is raised to 0.1 s, so "0" gives 100 ms and "2.5" gives 2500 ms.
std::chrono::milliseconds metadata_timeout(const AwsConfig& config) {
    double seconds = 1.0;
    if (auto value =
            config.env_or_setting("AWS_METADATA_SERVICE_TIMEOUT", "metadata_service_timeout")) {
        try {
            seconds = std::stod(*value);
        } catch (...) {
        }
    }
    return std::chrono::milliseconds(static_cast<long>(std::max(0.1, seconds) * 1000));
}

// The metadata services answer a few hundred bytes locally: any byte within the time-out will
// do, as before the object-store floor existed.
SpeedFloor metadata_speed_floor(std::chrono::milliseconds timeout) {
    // The window is truncated to whole seconds and never shorter than one second: 2500 ms gives 2
    // s and 100 ms gives 1 s.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    return SpeedFloor{1, std::max(whole, std::chrono::seconds(1))};
}

// The default is one attempt. A readable number is clamped to 1..10, so "0" gives 1 and "25" gives
// 10. Unreadable or out-of-range text throws inside std::stoi and keeps 1.
int metadata_attempts(const AwsConfig& config) {
    if (auto value = config.env_or_setting("AWS_METADATA_SERVICE_NUM_ATTEMPTS",
                                           "metadata_service_num_attempts")) {
        try {
            return std::clamp(std::stoi(*value), 1, 10);
        } catch (...) {
        }
    }
    return 1;
}

// Query and form values go through aws_uri_encode with its second argument false, the same call
// instance_metadata uses for the role-name path segment.
std::string form_encode(std::string_view text) {
    return aws_uri_encode(text, false);
}

// Parsing does not throw: bad text becomes a discarded value, which is not an object, so it lands
// in the "malformed" error. Key and secret must both be strings. The token is kept only when it is
// a nonempty string. The expiration stays absent when neither form matches. `what` prefixes each
// error.
Result from_json_fields(const std::string& body, const char* key, const char* secret,
                        const char* token, const char* what) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains(key) || !json.contains(secret) ||
        !json[key].is_string() || !json[secret].is_string()) {
        return std::unexpected(fmt::format("{}: malformed credentials document", what));
    }
    Credentials credentials{json[key].get<std::string>(), json[secret].get<std::string>(), {}, {}};
    if (json.contains(token) && json[token].is_string() &&
        !json[token].get<std::string>().empty()) {
        credentials.session_token = json[token].get<std::string>();
    }
    // ISO 8601 text from container, instance and process credentials; epoch milliseconds from
    // single sign-on.
    if (json.contains("Expiration") && json["Expiration"].is_string()) {
        credentials.expiration = parse_utc_time(json["Expiration"].get<std::string>());
    } else if (json.contains("expiration") && json["expiration"].is_number_integer()) {
        // Integer division drops the milliseconds, so 90500 becomes 90 seconds.
        credentials.expiration =
            static_cast<std::time_t>(json["expiration"].get<std::int64_t>() / 1000);
    }
    return credentials;
}

// Sends a form-encoded POST to the STS endpoint. It is signed with SigV4 only when signer
// credentials are given, as assume_role passes them; web_identity passes none and sends it
// unsigned. A transport failure, a non-200 status, unreadable XML, or a missing key or secret each
// give an error that names the action.
Result sts_call(const AwsConfig& config, const std::string& body,
                const std::optional<Credentials>& signer, const char* action) {
    const std::string region = config.region.value_or("");
    HttpRequest request;
    request.method = "POST";
    request.url = sts_endpoint(config);
    // A configured endpoint may arrive with or without a trailing slash; either way the POST goes
    // to the root path.
    if (request.url.back() != '/') request.url += '/';
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    request.body = body;
    request.ca_bundle = config.ca_bundle;
    request.connect_timeout = config.connect_timeout;
    // With no region configured, signing uses us-east-1, which pairs with the global endpoint that
    // sts_endpoint returns in that case.
    if (signer) request.signing = SigV4{region.empty() ? "us-east-1" : region, "sts", *signer};
    auto response = http_send_with_retries(request, retry_policy(config));
    if (!response)
        return std::unexpected(fmt::format("STS {}: {}", action, response.error().detail));
    if (response->status != 200) {
        return std::unexpected(fmt::format("STS {}: HTTP status {}", action, response->status));
    }
    auto events = scan_xml(response->body);
    if (!events) return std::unexpected(fmt::format("STS {}: unreadable answer", action));
    auto key = first_leaf(*events, "Credentials/AccessKeyId");
    auto secret = first_leaf(*events, "Credentials/SecretAccessKey");
    auto token = first_leaf(*events, "Credentials/SessionToken");
    if (!key || !secret)
        return std::unexpected(fmt::format("STS {}: no credentials in answer", action));
    // An absent or unparsable Expiration leaves the credentials without an expiry.
    auto expiration = first_leaf(*events, "Credentials/Expiration");
    return Credentials{*key, *secret, token,
                       expiration ? parse_utc_time(std::string(*expiration)) : std::nullopt};
}

// A configured name wins. Otherwise the name carries the current epoch seconds, so two sessions
// started within the same second share a name.
std::string session_name(const std::optional<std::string>& configured) {
    if (configured) return *configured;
    return fmt::format("pelvane-session-{}", std::time(nullptr));
}

// Only reached from profile_credentials when role_arn is set, so value_or("") does not come into
// play there. duration_seconds is passed on as written, without checking. The request is signed
// with the source credentials that role_source produced.
Result assume_role(const AwsConfig& config, const IniSection& section, const Credentials& source) {
    std::string body = "Action=AssumeRole&Version=2011-06-15";
    body += "&RoleArn=" + form_encode(get(section, "role_arn").value_or(""));
    body += "&RoleSessionName=" + form_encode(session_name(get(section, "role_session_name")));
    if (auto id = get(section, "external_id")) body += "&ExternalId=" + form_encode(*id);
    if (auto seconds = get(section, "duration_seconds"))
        body += "&DurationSeconds=" + form_encode(*seconds);
    return sts_call(config, body, source, "AssumeRole");
}

// The token file path is passed through config.expand_home first. Trailing CR and LF are stripped,
// so "abc\r\n" is sent as "abc". The call is made without a signer.
Result web_identity(const AwsConfig& config, const std::string& token_file,
                    const std::string& role_arn, const std::optional<std::string>& name) {
    auto token = read_file(config.expand_home(token_file));
    if (!token) return std::unexpected("web identity token file cannot be read: " + token_file);
    while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
    std::string body = "Action=AssumeRoleWithWebIdentity&Version=2011-06-15";
    body += "&RoleArn=" + form_encode(role_arn);
    body += "&RoleSessionName=" + form_encode(session_name(name));
    body += "&WebIdentityToken=" + form_encode(*token);
    return sts_call(config, body, std::nullopt, "AssumeRoleWithWebIdentity");
}

// Both key and secret are required. The session token falls back to the aws_security_token
// spelling. Keys from a file carry no expiration.
std::optional<Credentials> static_keys(const IniSection& section) {
    auto key = get(section, "aws_access_key_id");
    auto secret = get(section, "aws_secret_access_key");
    if (!key || !secret) return std::nullopt;
    auto token = get(section, "aws_session_token");
    if (!token) token = get(section, "aws_security_token");
    return Credentials{*key, *secret, token, {}};
}

// Applies the same rules to the environment. This provider never yields an error: missing keys
// give nullopt, so the chain moves on.
Maybe environment_keys(const AwsConfig& config) {
    auto key = config.env.get("AWS_ACCESS_KEY_ID");
    auto secret = config.env.get("AWS_SECRET_ACCESS_KEY");
    if (!key || !secret) return std::nullopt;
    auto token = config.env.get("AWS_SESSION_TOKEN");
    if (!token) token = config.env.get("AWS_SECURITY_TOKEN");
    return Result(Credentials{*key, *secret, token, {}});
}

// Splits a command line as a POSIX shell would split words: quotes and backslashes, no
// expansions; the line breaks of a continued setting separate words too.
std::vector<std::string> split_command(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < line.size() &&
                     std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
                word += line[++i];
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            // Marking the word as started at the opening quote is what lets '' or "" produce an
            // empty word instead of nothing.
            quote = c, in_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i], in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_word) words.push_back(std::move(word)), word.clear(), in_word = false;
        } else {
            word += c, in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// Runs the command without a shell: posix_spawnp searches PATH, stdout goes to the pipe, stdin
// reads /dev/null, and stderr is inherited. Both pipe ends are close-on-exec, so the child keeps
// only the duplicated stdout. Output is read to end of file before waiting. A non-zero exit or
// death by signal is an error, and the output must be a JSON object with Version 1.
Result credential_process(const std::string& command) {
    const auto words = split_command(command);
    if (words.empty()) return std::unexpected("credential_process is empty");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected("credential_process: pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end; otherwise read never sees end of file after the child
    // exits and the loop below blocks.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::unexpected(fmt::format("credential_process {} cannot start", words[0]));
    }
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    // EINTR retries the read. Any other error stops reading with what was gathered so far, and the
    // exit status and JSON checks below decide the outcome.
    while ((n = read(fds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Retried on EINTR so the child is reaped and its exit status is read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected(fmt::format("credential_process {} failed", words[0]));
    }
    const auto json = nlohmann::json::parse(output, nullptr, false);
    // A missing Version counts as 0 and is rejected, like any version other than 1.
    if (!json.is_object() || json.value("Version", 0) != 1) {
        return std::unexpected("credential_process: unsupported output version");
    }
    return from_json_fields(output, "AccessKeyId", "SecretAccessKey", "SessionToken",
                            "credential_process");
}

// Gives lowercase hex, two digits per byte (0x0a becomes "0a"), so a SHA-1 digest yields 40
// characters. single_sign_on uses it to name the token cache file.
std::string sha1_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Writes the "YYYY-MM-DDTHH:MM:SSZ" form that parse_utc_time reads back. Its 20 characters plus
// the terminator fit in the 32-byte buffer.
std::string utc_text(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Replaces `path` with `contents` through a new file of a unique name beside it, created
// owner-only (the token cache holds secrets) without following any link planted there, and
// renamed over `path`, so a reader never sees half a file. A failure leaves `path` as it was.
void write_private_file(const std::string& path, const std::string& contents) {
    // mkstemp replaces the six X's in place with a unique suffix and creates the file exclusively,
    // so an existing name or link is never opened.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        // Partial writes resume at the offset reached. EINTR retries. A zero or failing write
        // stops the loop and leaves `complete` false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // fsync runs before the rename, so the name never points at data still only in the page cache.
    const bool complete = written == contents.size() && fsync(fd) == 0;
    // The descriptor is always closed. On any failure the temporary file is removed and `path`
    // keeps its old contents.
    if (close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
    }
}

// Renews the cached token of an sso-session through SSO OIDC CreateToken when it expires within
// fifteen minutes and the cache holds a refresh token, and writes the renewed token back, as
// the AWS CLI does. A failed renewal leaves the cached token as it was.
void refresh_sso_token(const AwsConfig& config, const std::string& region,
                       const std::string& cache_file, nlohmann::json& cache) {
    // An absent or unparsable expiresAt counts as expiring. With fifteen minutes equal to 900 s, a
    // token expiring 600 s from now is renewed, while one expiring 1000 s from now returns here
    // untouched.
    const auto expiry = cache.contains("expiresAt") && cache["expiresAt"].is_string()
                            ? parse_utc_time(cache["expiresAt"].get<std::string>())
                            : std::nullopt;
    const std::time_t now = std::time(nullptr);
    if (expiry && *expiry > now + 15 * 60) return;
    // All three of refreshToken, clientId and clientSecret must be strings; otherwise nothing can
    // be sent and the cache is left alone.
    for (const char* field : {"refreshToken", "clientId", "clientSecret"}) {
        if (!cache.contains(field) || !cache[field].is_string()) return;
    }
    // When a client registration expiry is present it must parse and lie in the future. When it is
    // absent, no check is made.
    if (cache.contains("registrationExpiresAt") && cache["registrationExpiresAt"].is_string()) {
        const auto registration = parse_utc_time(cache["registrationExpiresAt"].get<std::string>());
        if (!registration || *registration <= now) return;
    }
    HttpRequest request;
    request.method = "POST";
    // A configured SSO OIDC endpoint wins; otherwise the regional one is built. A trailing slash
    // is stripped so "/token" is not doubled.
    request.url = config.endpoint_url("SSO_OIDC", "sso_oidc")
                      .value_or(fmt::format("https://oidc.{}.amazonaws.com", region));
    if (request.url.back() == '/') request.url.pop_back();
    request.url += "/token";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = nlohmann::json{{"grantType", "refresh_token"},
                                  {"clientId", cache["clientId"]},
                                  {"clientSecret", cache["clientSecret"]},
                                  {"refreshToken", cache["refreshToken"]}}
                       .dump();
    request.ca_bundle = config.ca_bundle;
    request.connect_timeout = config.connect_timeout;
    auto response = http_send_with_retries(request, retry_policy(config));
    // Any failure returns quietly. single_sign_on then judges the cached token's own expiry and
    // reports if it has lapsed.
    if (!response || response->status != 200) return;
    const auto answer = nlohmann::json::parse(response->body, nullptr, false);
    if (!answer.is_object() || !answer.contains("accessToken") ||
        !answer["accessToken"].is_string() || !answer.contains("expiresIn") ||
        !answer["expiresIn"].is_number_integer()) {
        return;
    }
    cache["accessToken"] = answer["accessToken"];
    // expiresIn counts seconds from now, so 3600 stores now + 3600 in text form.
    cache["expiresAt"] = utc_text(now + answer["expiresIn"].get<std::time_t>());
    // The refresh token is replaced only when a new one is returned. The client id and secret
    // always stay.
    if (answer.contains("refreshToken") && answer["refreshToken"].is_string()) {
        cache["refreshToken"] = answer["refreshToken"];
    }
    // A failed write is ignored. The in-memory cache already holds the new token, so this
    // resolution still uses it.
    write_private_file(cache_file, cache.dump());
}

// Supports two profile forms. With sso_session, the named section's sso_region overrides the
// profile's, and the session name is the cache key. Otherwise sso_start_url is the key. The token
// is read from ~/.aws/sso/cache/<sha1 of key>.json, renewed only in the sso-session form, checked
// for expiry, and exchanged at the portal for role credentials using a bearer header.
Result single_sign_on(const AwsConfig& config, const IniSection& section) {
    std::string cache_key;
    std::optional<std::string> region = get(section, "sso_region");
    if (auto session = get(section, "sso_session")) {
        const auto it = config.sso_sessions.find(*session);
        if (it == config.sso_sessions.end()) {
            return std::unexpected("sso-session " + *session + " is not defined");
        }
        if (auto r = get(it->second, "sso_region")) region = r;
        cache_key = *session;
    } else {
        cache_key = get(section, "sso_start_url").value_or("");
    }
    auto account = get(section, "sso_account_id");
    auto role = get(section, "sso_role_name");
    // The region may come from either section; the account and role come only from the profile.
    if (!region || !account || !role) return std::unexpected("incomplete single sign-on profile");

    const std::string cache_file = config.home + "/.aws/sso/cache/" + sha1_hex(cache_key) + ".json";
    auto cached = read_file(cache_file);
    if (!cached) return std::unexpected("no cached single sign-on token; run aws sso login");
    auto json = nlohmann::json::parse(*cached, nullptr, false);
    if (!json.is_object() || !json.contains("accessToken") || !json["accessToken"].is_string()) {
        return std::unexpected("malformed single sign-on token cache");
    }
    if (get(section, "sso_session")) refresh_sso_token(config, *region, cache_file, json);
    // Without expiresAt no expiry check is made. If it is present but unparsable, the token is
    // treated as expired.
    if (json.contains("expiresAt") && json["expiresAt"].is_string()) {
        const auto expiry = parse_utc_time(json["expiresAt"].get<std::string>());
        if (!expiry || *expiry <= std::time(nullptr)) {
            return std::unexpected("single sign-on token has expired; run aws sso login");
        }
    }
    HttpRequest request;
    request.url = config.endpoint_url("SSO", "sso")
                      .value_or(fmt::format("https://portal.sso.{}.amazonaws.com", *region));
    if (request.url.back() == '/') request.url.pop_back();
    request.url += fmt::format("/federation/credentials?account_id={}&role_name={}",
                               form_encode(*account), form_encode(*role));
    request.headers = {{"x-amz-sso_bearer_token", json["accessToken"].get<std::string>()}};
    request.ca_bundle = config.ca_bundle;
    auto response = http_send_with_retries(request, retry_policy(config));
    if (!response) return std::unexpected("SSO GetRoleCredentials: " + response.error().detail);
    if (response->status != 200) {
        return std::unexpected(
            fmt::format("SSO GetRoleCredentials: HTTP status {}", response->status));
    }
    const auto answer = nlohmann::json::parse(response->body, nullptr, false);
    // roleCredentials is dumped back to text so from_json_fields can read its lower-camel-case
    // fields and its epoch-millisecond expiration.
    if (!answer.is_object() || !answer.contains("roleCredentials")) {
        return std::unexpected("SSO GetRoleCredentials: malformed answer");
    }
    return from_json_fields(answer["roleCredentials"].dump(), "accessKeyId", "secretAccessKey",
                            "sessionToken", "SSO GetRoleCredentials");
}

// Plain HTTP goes only to a loopback address or to the ECS and EKS agents. The host is the one
// curl would connect to, so user info ("http://127.0.0.1@elsewhere/") and look-alike names
// ("http://127.example.net/") do not pass.
bool is_allowed_container_url(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    // Returns the requested URL part, or an empty string when curl has none, so a missing host
    // matches nothing.
    const auto part = [&](CURLUPart which) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(handle.get(), which, &text, 0) == CURLUE_OK && text != nullptr)
            value = text;
        curl_free(text);
        return value;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    std::string host = part(CURLUPART_HOST);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    static constexpr std::array<std::string_view, 4> agents = {"localhost", "169.254.170.2",
                                                               "169.254.170.23", "fd00:ec2::23"};
    if (std::find(agents.begin(), agents.end(), host) != agents.end()) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A relative URI wins over a full one. With neither set, the provider does not apply. A set but
// refused URI returns an error, which stops resolve_credentials instead of falling through. The
// authorization token file is read on each call with trailing newlines stripped; otherwise the
// token comes from the environment.
Maybe container_credentials(const AwsConfig& config) {
    std::string url;
    if (auto relative = config.env.get("AWS_CONTAINER_CREDENTIALS_RELATIVE_URI")) {
        // Anything but a path would change the host ("@elsewhere/x").
        if (!relative->starts_with("/"))
            return Result(std::unexpected("container credentials relative URI is not a path"));
        url = "http://169.254.170.2" + *relative;
    } else if (auto full = config.env.get("AWS_CONTAINER_CREDENTIALS_FULL_URI")) {
        url = *full;
        if (!is_allowed_container_url(url)) {
            return Result(std::unexpected("container credentials URI host is not allowed"));
        }
    } else {
        return std::nullopt;
    }
    HttpRequest request;
    request.url = url;
    request.connect_timeout = metadata_timeout(config);
    request.speed_floor = metadata_speed_floor(metadata_timeout(config));
    request.ca_bundle = config.ca_bundle;
    std::optional<std::string> token;
    if (auto file = config.env.get("AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE")) {
        token = read_file(*file);
        if (!token)
            return Result(std::unexpected("container authorization token file cannot be read"));
        while (!token->empty() && (token->back() == '\n' || token->back() == '\r'))
            token->pop_back();
    } else {
        token = config.env.get("AWS_CONTAINER_AUTHORIZATION_TOKEN");
    }
    // The Authorization header is sent only when a token was found, from the file or the
    // environment.
    if (token) request.headers.emplace_back("Authorization", *token);
    auto response = http_send_with_retries(request, RetryPolicy{metadata_attempts(config)});
    if (!response)
        return Result(std::unexpected("container credentials: " + response.error().detail));
    if (response->status != 200) {
        return Result(std::unexpected(
            fmt::format("container credentials: HTTP status {}", response->status)));
    }
    // Container documents name the session token "Token", not "SessionToken".
    return from_json_fields(response->body, "AccessKeyId", "SecretAccessKey", "Token",
                            "container credentials");
}

// Does nothing when disabled. The endpoint comes from the setting, else the IPv6 or IPv4 address
// chosen by mode, with trailing slashes removed. A session token is requested first with a TTL of
// 21600 s (six hours). Then the role list is read and its first line named, and that role's
// credentials are fetched, all with the metadata time-out and attempts.
Maybe instance_metadata(const AwsConfig& config) {
    if (aws_bool(config.env.get("AWS_EC2_METADATA_DISABLED"))) return std::nullopt;
    std::string endpoint;
    if (auto e = config.env_or_setting("AWS_EC2_METADATA_SERVICE_ENDPOINT",
                                       "ec2_metadata_service_endpoint")) {
        endpoint = *e;
    } else {
        const auto mode = config.env_or_setting("AWS_EC2_METADATA_SERVICE_ENDPOINT_MODE",
                                                "ec2_metadata_service_endpoint_mode");
        endpoint = mode && (*mode == "IPv6" || *mode == "ipv6") ? "http://[fd00:ec2::254]"
                                                                : "http://169.254.169.254";
    }
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    const RetryPolicy policy{metadata_attempts(config)};
    const auto timeout = metadata_timeout(config);
    const auto base_request = [&](std::string path) {
        HttpRequest request;
        request.url = endpoint + path;
        request.connect_timeout = timeout;
        request.speed_floor = metadata_speed_floor(timeout);
        return request;
    };

    HttpRequest token_request = base_request("/latest/api/token");
    token_request.method = "PUT";
    token_request.headers = {{"x-aws-ec2-metadata-token-ttl-seconds", "21600"}};
    auto token_answer = http_send_with_retries(token_request, policy);
    std::optional<std::string> token;
    // A 403, 404 or 405 on the token PUT falls back to requests without a token, unless v1 is
    // disabled. A transport failure or any other status ends with an error.
    if (token_answer && token_answer->status == 200) {
        token = token_answer->body;
    } else if (!token_answer ||
               (token_answer->status != 403 && token_answer->status != 404 &&
                token_answer->status != 405) ||
               aws_bool(config.env_or_setting("AWS_EC2_METADATA_V1_DISABLED",
                                              "ec2_metadata_v1_disabled"))) {
        // No metadata service here, or only the session-token protocol is allowed.
        return Result(std::unexpected("instance metadata service unavailable"));
    }
    const auto with_token = [&](HttpRequest request) {
        if (token) request.headers.emplace_back("x-aws-ec2-metadata-token", *token);
        return request;
    };
    auto role = http_send_with_retries(
        with_token(base_request("/latest/meta-data/iam/security-credentials/")), policy);
    if (!role || role->status != 200) return Result(std::unexpected("instance metadata: no role"));
    // The role list may hold several lines; only the first is used, so "a\nb" gives "a".
    std::string name = role->body.substr(0, role->body.find_first_of("\r\n"));
    if (name.empty()) return Result(std::unexpected("instance metadata: no role"));
    auto answer = http_send_with_retries(
        with_token(base_request("/latest/meta-data/iam/security-credentials/" +
                                aws_uri_encode(name, false))),
        policy);
    if (!answer || answer->status != 200) {
        return Result(std::unexpected("instance metadata: role credentials unavailable"));
    }
    const auto document = nlohmann::json::parse(answer->body, nullptr, false);
    // A document whose Code is not "Success" is refused; one without Code goes on to field
    // parsing.
    if (document.is_object() && document.contains("Code") && document["Code"] != "Success") {
        return Result(std::unexpected("instance metadata: role credentials not issued"));
    }
    return from_json_fields(answer->body, "AccessKeyId", "SecretAccessKey", "Token",
                            "instance metadata");
}

// Declared ahead because role_source and profile_credentials call each other.
Maybe profile_credentials(const AwsConfig& config, const std::string& name,
                          std::set<std::string>& visiting, bool as_source);

// A source_profile naming the profile itself uses that profile's own static keys. Any other source
// is resolved recursively as a source, so an undefined source is an error and environment web
// identity is skipped. credential_source accepts only the three names below.
Result role_source(const AwsConfig& config, const std::string& name, const IniSection& section,
                   std::set<std::string>& visiting) {
    if (auto source = get(section, "source_profile")) {
        if (*source == name) {
            if (auto keys = static_keys(section)) return *keys;
            return std::unexpected("profile " + name + " names itself as source without keys");
        }
        auto result = profile_credentials(config, *source, visiting, true);
        // Only the not-applicable case is reported here; an error from the source profile passes
        // through unchanged on the next line.
        if (!result) return std::unexpected("source profile " + *source + " has no credentials");
        return *result;
    }
    if (auto source = get(section, "credential_source")) {
        Maybe result;
        if (*source == "Environment")
            result = environment_keys(config);
        else if (*source == "EcsContainer")
            result = container_credentials(config);
        else if (*source == "Ec2InstanceMetadata")
            result = instance_metadata(config);
        else
            return std::unexpected("unknown credential_source " + *source);
        if (!result) return std::unexpected("credential_source " + *source + " has no credentials");
        return *result;
    }
    return std::unexpected("profile " + name + " has role_arn without a credential source");
}

// Within one profile the order is fixed. role_arn leads to web identity or to AssumeRole from a
// source. Then comes environment web identity (top level only), then single sign-on, static keys
// and credential_process. nullopt means the profile yields nothing.
Maybe profile_credentials(const AwsConfig& config, const std::string& name,
                          std::set<std::string>& visiting, bool as_source) {
    const auto it = config.profiles.find(name);
    if (it == config.profiles.end()) {
        if (as_source) return Result(std::unexpected("profile " + name + " is not defined"));
        return std::nullopt;
    }
    const IniSection& section = it->second;
    // Names stay in `visiting` for the whole resolution, so A sourcing B sourcing A fails when A
    // comes round again. resolve_credentials starts each call with a fresh set.
    if (!visiting.insert(name).second)
        return Result(std::unexpected("source_profile cycle at " + name));

    if (auto role_arn = get(section, "role_arn")) {
        if (auto token_file = get(section, "web_identity_token_file");
            token_file && !get(section, "source_profile") && !get(section, "credential_source")) {
            return web_identity(config, *token_file, *role_arn, get(section, "role_session_name"));
        }
        // This check comes after the web identity case, so a web identity profile that also sets
        // mfa_serial still resolves.
        if (get(section, "mfa_serial")) {
            return Result(std::unexpected("profile " + name +
                                          " needs an MFA code, which cannot be asked for here"));
        }
        auto source = role_source(config, name, section, visiting);
        if (!source) return Result(std::unexpected(source.error()));
        return assume_role(config, section, *source);
    }
    // Only the profile the chain starts from consults the environment; source profiles reached
    // from role_source do not.
    if (!as_source) {
        // Web identity from the environment comes before the profile's own keys.
        auto token_file = config.env.get("AWS_WEB_IDENTITY_TOKEN_FILE");
        auto role_arn = config.env.get("AWS_ROLE_ARN");
        if (token_file && role_arn) {
            return web_identity(config, *token_file, *role_arn,
                                config.env.get("AWS_ROLE_SESSION_NAME"));
        }
    }
    // Single sign-on is checked before static keys, so a profile holding both uses single sign-on.
    if (get(section, "sso_session") || get(section, "sso_start_url"))
        return single_sign_on(config, section);
    if (auto keys = static_keys(section)) return Result(*keys);
    if (auto command = get(section, "credential_process")) return credential_process(*command);
    return std::nullopt;
}

}  // namespace

// Seconds since the epoch of an ISO 8601 UTC time ("2026-01-01T00:00:00Z", fractions and
// "UTC" suffix accepted).
std::optional<std::time_t> parse_utc_time(const std::string& text) {
    std::tm tm{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute,
                    &second) != 6) {
        return std::nullopt;
    }
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    return timegm(&tm);
}

std::string sts_endpoint(const AwsConfig& config) {
    if (auto url = config.endpoint_url("STS", "sts")) return *url;
    const std::string region = config.region.value_or("");
    if (region.empty()) return "https://sts.amazonaws.com";
    // The China regions are a partition of their own, under another domain.
    return fmt::format("https://sts.{}.{}", region,
                       region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com");
}

// Providers run in turn: environment keys, the profile, environment web identity, the container,
// then instance metadata. The first that applies ends the chain even when it returns an error, so
// a broken container setting is reported instead of falling through to instance metadata.
std::expected<Credentials, std::string> resolve_credentials(const AwsConfig& config) {
    if (auto env = environment_keys(config)) return *env;
    const bool named = config.env.get("AWS_PROFILE") || config.env.get("AWS_DEFAULT_PROFILE");
    // A profile named through the environment must exist. The default profile may be missing, and
    // the chain then goes on.
    if (named && config.profiles.find(config.profile_name) == config.profiles.end()) {
        return std::unexpected("the config profile " + config.profile_name + " could not be found");
    }
    std::set<std::string> visiting;
    if (auto profile = profile_credentials(config, config.profile_name, visiting, false))
        return *profile;
    // When the profile exists, profile_credentials has already tried environment web identity, so
    // it is tried here only for an undefined profile.
    if (config.profiles.find(config.profile_name) == config.profiles.end()) {
        auto token_file = config.env.get("AWS_WEB_IDENTITY_TOKEN_FILE");
        auto role_arn = config.env.get("AWS_ROLE_ARN");
        if (token_file && role_arn) {
            return web_identity(config, *token_file, *role_arn,
                                config.env.get("AWS_ROLE_SESSION_NAME"));
        }
    }
    if (auto container = container_credentials(config)) return *container;
    if (auto imds = instance_metadata(config)) return *imds;
    return std::unexpected("no credentials found in the AWS configuration chain");
}

}  // namespace pelvane::storage
