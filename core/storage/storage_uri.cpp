// Parsing of input locations: plain local paths, "file" URLs and "s3" URIs.
//
// S3 keys are kept as the raw bytes after the bucket: no percent-decoding and no URL
// re-serialisation, so a key with spaces, "?", "#", "+" or non-ASCII letters names itself.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>

#include <fmt/core.h>

#include "core/storage/storage.hpp"

namespace pelvane::storage {

std::string_view scheme_name(Scheme scheme) {
    // Indexed by Scheme.
    static constexpr std::array<std::string_view, 2> names = {"File", "S3"};
    // The cast relies on File and S3 being declared in that order, so File is index 0 and S3 index
    // 1.
    return names[static_cast<std::size_t>(scheme)];
}

namespace {

// Schemes whose empty host is an error by the URL Standard.
constexpr std::array<std::string_view, 5> special_schemes = {"http", "https", "ws", "wss", "ftp"};

bool is_scheme_char(char c) {
    // Letters, digits, "+", "-" and "." may follow the scheme's first letter; any other character
    // ends the scheme.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Length of "scheme" when the text begins with "scheme://", else 0.
std::size_t url_scheme_length(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
    std::size_t i = 1;
    while (i < text.size() && is_scheme_char(text[i])) ++i;
    if (text.substr(i, 3) != "://") return 0;
    return i;
}

bool is_forbidden_host_char(char c) {
    // The explicit length 17 keeps the leading NUL inside the view; constructing from the literal
    // alone would end the view at it.
    constexpr std::string_view forbidden = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    return forbidden.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ||
           c == 0x7F;
}

struct Authority {
    std::string host;
};

std::expected<Authority, std::string> parse_authority(std::string_view authority, bool special) {
    // Everything up to the last "@" is dropped, so "u@p@host" leaves "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed host must hold a valid IPv6 literal, and a port may only follow the closing
    // bracket after a colon.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
        const std::string inner(host.substr(1, close - 1));
        in6_addr addr{};
        if (inet_pton(AF_INET6, inner.c_str(), &addr) != 1) {
            return std::unexpected("invalid IPv6 address");
        }
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::unexpected("invalid port number");
            port = rest.substr(1);
        }
        // The brackets stay in the host, which makes the character check below skip it.
        host = host.substr(0, close + 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    // An empty port, as in "host:", is accepted without any check.
    if (!port.empty()) {
        // At most five digits keeps stoul well within range; a value such as 99999 is then refused
        // by the bound below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            })) {
            return std::unexpected("invalid port number");
        }
        if (std::stoul(std::string(port)) > 65535) return std::unexpected("invalid port number");
    }
    if (host.empty() || host.front() != '[') {
        for (char c : host) {
            // "%" is refused only for special schemes; s3 is passed as not special, so a bucket
            // may contain it.
            if (is_forbidden_host_char(c) || (special && c == '%')) {
                return std::unexpected("invalid domain character");
            }
        }
    }
    // "file" and "s3" both pass special as false here, so an empty host is allowed; s3 checks for
    // its bucket afterwards.
    if (host.empty() && special) return std::unexpected("empty host");
    return Authority{std::string(host)};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded; a lone or malformed escape such as
        // "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Dot segments may also be written with "%2e" in any letter case, so "%2E" counts as ".".
bool is_single_dot(std::string_view s) {
    return s == "." || equals_ignore_case(s, "%2e");
}

// Any mix of "." and "%2e" in either case counts, so "%2E%2e" is treated as "..".
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
           equals_ignore_case(s, "%2e%2e");
}

// The local path named by the path part of a "file" URL: dot segments resolved as the URL
// Standard does, then percent-escapes decoded to bytes.
std::expected<std::string, std::string> file_url_path(std::string_view path) {
    // Query and fragment are dropped first, so "/data/pkg?query#fragment" names "/data/pkg".
    path = path.substr(0, path.find_first_of("?#"));
    std::vector<std::string_view> segments;
    bool trailing_slash = false;
    // Starting past the leading "/" and running until start passes the end visits each segment,
    // including an empty last one after a trailing slash.
    std::size_t start = path.empty() ? 0 : 1;
    while (start <= path.size() && !path.empty()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (is_double_dot(segment)) {
            // A ".." with no segment left is ignored, so the result never climbs above the root.
            if (!segments.empty()) segments.pop_back();
            // A final "." or ".." keeps the result a directory: "/a/b/.." gives "/a/".
            trailing_slash = last;
        } else if (is_single_dot(segment)) {
            trailing_slash = last;
        } else {
            segments.push_back(segment);
            trailing_slash = false;
        }
        start = end + 1;
    }
    std::string joined;
    for (const auto segment : segments) joined += "/" + std::string(segment);
    if (joined.empty() || trailing_slash) joined += "/";
    // Decoding runs after the dot segments are resolved, so a "%2F" inside a segment becomes a "/"
    // that was never treated as a separator.
    std::string decoded = percent_decode(joined);
    // A "%00" escape would put a NUL byte into the path, so such a URL is refused.
    if (decoded.find('\0') != std::string::npos) return std::unexpected("NUL byte in path");
    return decoded;
}

}  // namespace

std::expected<StorageUri, StorageError> StorageUri::parse(std::string_view text) {
    const std::size_t scheme_length = url_scheme_length(text);
    if (scheme_length == 0) return StorageUri{std::string(text), std::nullopt, Scheme::File};

    std::string scheme(text.substr(0, scheme_length));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view rest = text.substr(scheme_length + 3);
    // The authority runs to the first "/"; the path keeps that "/", or is empty when there is
    // none.
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    const bool special =
        scheme == "file" ||
        std::find(special_schemes.begin(), special_schemes.end(), scheme) != special_schemes.end();
    auto parsed = parse_authority(authority, special && scheme != "file");
    if (!parsed)
        return std::unexpected(
            StorageError::invalid_uri(fmt::format("{}: {}", text, parsed.error())));

    if (scheme == "file") {
        auto local = file_url_path(path);
        if (!local) {
            return std::unexpected(
                StorageError::invalid_uri(fmt::format("{}: {}", text, local.error())));
        }
        return StorageUri{std::move(*local), std::nullopt, Scheme::File};
    }
    if (scheme == "s3") {
        if (parsed->host.empty()) {
            return std::unexpected(
                StorageError::invalid_uri(fmt::format("s3 URI missing bucket: {}", text)));
        }
        std::string_view key = path;
        while (!key.empty() && key.front() == '/') key.remove_prefix(1);
        return StorageUri{std::string(key), std::move(parsed->host), Scheme::S3};
    }
    // Any other scheme whose authority parsed, such as ftp or https, ends here.
    return std::unexpected(StorageError::unsupported_scheme(scheme));
}

}  // namespace pelvane::storage
