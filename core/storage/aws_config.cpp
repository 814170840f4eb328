// Reading of the AWS environment variables and the shared config and credentials files.
#include "core/storage/aws_config.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

// The POSIX process environment, a null-terminated array of "NAME=value" strings, read by
// Environment::from_process.
extern char** environ;

namespace pelvane::storage {

namespace {

// Strips space, tab, CR and LF, so CRLF files parse like LF files. All-blank input gives an empty
// string.
std::string trim(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

// Each char goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Returns nullopt when the file cannot be opened, so load treats a missing config or credentials
// file as empty.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns an empty value as it is. setting() is where an empty value becomes nullopt.
std::optional<std::string> lookup(const IniSection& section, std::string_view key) {
    const auto it = section.find(std::string(key));
    if (it == section.end()) return std::nullopt;
    return it->second;
}

// Inline comments need white space before their marker, so "#" inside a value stays.
std::string strip_inline_comment(std::string value) {
    // Each marker cuts the value at its first occurrence and re-trims it. "eu-west-1 ; trailing
    // comment" gives "eu-west-1", while "x#y" has no white space before "#" and is kept.
    for (const char* marker : {" #", " ;", "\t#", "\t;"}) {
        if (const auto pos = value.find(marker); pos != std::string::npos) {
            value = trim(value.substr(0, pos));
        }
    }
    return value;
}

}  // namespace

// Entries without '=' are skipped. If a name repeats, emplace keeps the first value.
Environment Environment::from_process() {
    Environment env;
    for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
        const std::string_view entry = *item;
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        env.vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    const auto it = vars.find(std::string(name));
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// Processes one line at a time, with `current` as the open section, `nested` as an open "key ="
// block, and `last_key` as the key that indented lines continue. A non-indented key line resets
// both; a header resets all three.
std::map<std::string, IniSection> parse_aws_ini(std::string_view text) {
    std::map<std::string, IniSection> sections;
    IniSection* current = nullptr;
    std::string nested;    // the key of an open nested block such as "s3 ="
    std::string last_key;  // the property that an indented line continues
    // Editors on Windows start files with a byte-order mark, which would hide the first header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        const std::string stripped = trim(line);
        // Comment lines are skipped at any indentation, even inside a nested block or
        // continuation.
        if (stripped.empty() || stripped[0] == '#' || stripped[0] == ';') continue;
        // Indentation is read from the raw line, because `stripped` has already lost it.
        const bool indented = line[0] == ' ' || line[0] == '\t';
        // The header name is the trimmed text between '[' and the first ']'. A header without ']'
        // sets current to null, so its lines are dropped until the next good header. A repeated
        // header adds to the same section.
        if (stripped.front() == '[') {
            const auto close = stripped.find(']');
            current = close == std::string::npos ? nullptr
                                                 : &sections[trim(stripped.substr(1, close - 1))];
            nested.clear();
            last_key.clear();
            continue;
        }
        // Key lines before any valid header belong to no section and are ignored.
        if (current == nullptr) continue;
        // Inside a nested block, "addressing_style = path" under "s3 =" is stored as
        // "s3.addressing_style". The inner key is lower-cased like outer keys.
        if (indented && !nested.empty()) {
            const auto eq = stripped.find('=');
            if (eq == std::string::npos) continue;
            (*current)[nested + "." + lower(trim(stripped.substr(0, eq)))] =
                strip_inline_comment(trim(stripped.substr(eq + 1)));
            continue;
        }
        // Example: "credential_process = /opt/tool" followed by "  --profile = x" gives
        // "/opt/tool\n--profile = x". The '=' in the continued line is not read as a key.
        if (indented && !last_key.empty()) {
            // A continuation line: the value goes on, on a new line.
            (*current)[last_key] += "\n" + stripped;
            continue;
        }
        const auto eq = stripped.find('=');
        if (eq == std::string::npos) continue;
        std::string key = lower(trim(stripped.substr(0, eq)));
        std::string value = strip_inline_comment(trim(stripped.substr(eq + 1)));
        // An empty value opens a nested block; a non-empty value can take continuation lines. The
        // two are never open together.
        nested = value.empty() ? key : std::string();
        last_key = value.empty() ? std::string() : key;
        (*current)[key] = std::move(value);
    }
    return sections;
}

// Trims the value and compares it case-insensitively with "true". An absent value or any other
// text is false.
bool aws_bool(const std::optional<std::string>& value) {
    return value && lower(trim(*value)) == "true";
}

// Only "~" and "~/..." expand; "~user/..." stays as it is. If home is empty, "~/x" becomes "/x".
std::string AwsConfig::expand_home(std::string path) const {
    if (path == "~" || path.starts_with("~/")) path = home + path.substr(1);
    return path;
}

// Builds the result in order: home, profile name, file paths, then the config file and credentials
// file merged into profiles. Then it selects the profile and derives region, retries, timeout and
// CA bundle. Each later step reads the selected profile through setting().
AwsConfig AwsConfig::load(const Environment& env) {
    AwsConfig config;
    config.env = env;
    // HOME wins. Only when it is unset or empty is the password database entry for the real user
    // consulted.
    if (auto home = env.get("HOME")) {
        config.home = *home;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        config.home = pw->pw_dir;
    }
    // AWS_PROFILE beats AWS_DEFAULT_PROFILE. Otherwise the profile is "default".
    config.profile_name =
        env.get("AWS_PROFILE").value_or(env.get("AWS_DEFAULT_PROFILE").value_or("default"));

    const std::string config_path =
        config.expand_home(env.get("AWS_CONFIG_FILE").value_or("~/.aws/config"));
    const std::string credentials_path =
        config.expand_home(env.get("AWS_SHARED_CREDENTIALS_FILE").value_or("~/.aws/credentials"));

    if (auto text = read_file(config_path)) {
        for (auto& [header, section] : parse_aws_ini(*text)) {
            // Sections come in std::map key order, so "default" is handled before "profile
            // default". merge moves every key into the still-empty profile. The "[profile
            // default]" copy that comes later then overwrites shared keys.
            if (header == "default") {
                config.profiles["default"].merge(section);
            } else if (header.starts_with("profile ") || header.starts_with("profile\t")) {
                auto& target = config.profiles[trim(header.substr(8))];
                // "[profile default]" wins over "[default]" for keys set in both.
                for (auto& [k, v] : section) target[k] = v;
            } else if (header.starts_with("sso-session ")) {
                // "sso-session " is 12 characters and "services " is 9. A section of either kind
                // replaces any earlier one of the same name, rather than merging.
                config.sso_sessions[trim(header.substr(12))] = std::move(section);
            } else if (header.starts_with("services ")) {
                config.services[trim(header.substr(9))] = std::move(section);
            }
        }
    }
    // Credentials headers are bare profile names. Their keys overwrite config-file keys, so region
    // us-west-2 in "[other]" beats ap-south-1.
    if (auto text = read_file(credentials_path)) {
        for (auto& [header, section] : parse_aws_ini(*text)) {
            auto& target = config.profiles[header];
            for (auto& [k, v] : section) target[k] = v;
        }
    }
    // If the selected profile exists nowhere, `profile` stays empty and every setting() returns
    // nullopt.
    if (auto it = config.profiles.find(config.profile_name); it != config.profiles.end()) {
        config.profile = it->second;
    }

    config.region = env.get("AWS_REGION");
    if (!config.region) config.region = env.get("AWS_DEFAULT_REGION");
    if (!config.region) config.region = config.setting("region");

    // Any value other than "legacy" or "adaptive", in any letter case, gives Standard.
    const std::string mode =
        lower(config.env_or_setting("AWS_RETRY_MODE", "retry_mode").value_or("standard"));
    config.retry_mode = mode == "legacy"     ? RetryMode::Legacy
                        : mode == "adaptive" ? RetryMode::Adaptive
                                             : RetryMode::Standard;
    // Legacy defaults to 5 attempts, the others to 3. An override goes through std::stoi: "7"
    // gives 7, values above 20 are capped at 20, and values below 1 keep the default. Text stoi
    // cannot parse throws and is ignored.
    config.max_attempts = config.retry_mode == RetryMode::Legacy ? 5 : 3;
    if (auto attempts = config.env_or_setting("AWS_MAX_ATTEMPTS", "max_attempts")) {
        try {
            const int n = std::stoi(*attempts);
            if (n >= 1) config.max_attempts = std::min(n, 20);
        } catch (...) {
        }
    }
    const std::string defaults_mode =
        lower(config.env_or_setting("AWS_DEFAULTS_MODE", "defaults_mode").value_or("standard"));
    // An unknown mode falls to the last branch, 3.1 s.
    config.connect_timeout = defaults_mode == "in-region" ? std::chrono::milliseconds(1'100)
                             : defaults_mode == "mobile"  ? std::chrono::milliseconds(30'000)
                             : defaults_mode == "legacy"  ? std::chrono::milliseconds(10'000)
                                                          : std::chrono::milliseconds(3'100);
    // Only a leading "~" is expanded; the path is not checked to exist.
    if (auto bundle = config.env_or_setting("AWS_CA_BUNDLE", "ca_bundle")) {
        config.ca_bundle = config.expand_home(*bundle);
    }
    return config;
}

// An empty value in the file counts as unset, as get() does for the environment.
std::optional<std::string> AwsConfig::setting(std::string_view key) const {
    auto value = lookup(profile, key);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// The environment variable wins whenever it is set and not empty.
std::optional<std::string> AwsConfig::env_or_setting(std::string_view env_name,
                                                     std::string_view key) const {
    if (auto value = env.get(env_name)) return value;
    return setting(key);
}

// The ignore flag can come from the environment or the profile, and it suppresses the environment
// URLs too. Example: with services = local and "[services local]" holding "s3 = / endpoint_url =
// ...:8/", S3 resolves to ...:8/. STS has no "sts.endpoint_url" there, so it falls back to the
// profile's endpoint_url.
std::optional<std::string> AwsConfig::endpoint_url(std::string_view env_id,
                                                   std::string_view services_key) const {
    if (aws_bool(env_or_setting("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS",
                                "ignore_configured_endpoint_urls"))) {
        return std::nullopt;
    }
    if (auto url = env.get("AWS_ENDPOINT_URL_" + std::string(env_id))) return url;
    if (auto url = env.get("AWS_ENDPOINT_URL")) return url;
    if (auto name = setting("services")) {
        if (auto it = services.find(*name); it != services.end()) {
            if (auto url = lookup(it->second, std::string(services_key) + ".endpoint_url")) {
                return url;
            }
        }
    }
    return setting("endpoint_url");
}

}  // namespace pelvane::storage
