// The standard AWS configuration as the AWS CLI reads it: environment variables, then the
// shared config and credentials files of the selected profile.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelvane::storage {

// A snapshot of the environment variables that the configuration chain reads.
struct Environment {
    std::map<std::string, std::string> vars;

    static Environment from_process();
    // The variable's value; an empty value counts as unset, as in the AWS tools.
    std::optional<std::string> get(std::string_view name) const;
};

// One section of an INI-style AWS file; nested settings (as under "s3 =") are "s3.key".
using IniSection = std::map<std::string, std::string>;

// Sections by their header text as written between the brackets (trimmed).
std::map<std::string, IniSection> parse_aws_ini(std::string_view text);

enum class RetryMode { Legacy, Standard, Adaptive };

struct AwsConfig {
    Environment env;
    std::string profile_name = "default";
    IniSection profile;  // config-file profile overlaid by the credentials-file section
    std::map<std::string, IniSection> profiles;      // every merged profile, by name
    std::map<std::string, IniSection> sso_sessions;  // [sso-session NAME]
    std::map<std::string, IniSection> services;      // [services NAME]
    std::optional<std::string> region;
    RetryMode retry_mode = RetryMode::Standard;
    int max_attempts = 3;
    std::optional<std::string> ca_bundle;
    // From the defaults mode (AWS_DEFAULTS_MODE or defaults_mode): 3.1 s for standard,
    // cross-region and auto, 1.1 s in-region, 30 s mobile, 10 s legacy.
    std::chrono::milliseconds connect_timeout{3'100};
    std::string home;

    static AwsConfig load(const Environment& env);

    // A setting of the selected profile.
    std::optional<std::string> setting(std::string_view key) const;
    // A setting of the selected profile, overridden by the environment variable `env_name`.
    std::optional<std::string> env_or_setting(std::string_view env_name,
                                              std::string_view key) const;
    // The endpoint override of a service: AWS_ENDPOINT_URL_<ID>, AWS_ENDPOINT_URL, the
    // profile's services section, then the profile's endpoint_url.
    std::optional<std::string> endpoint_url(std::string_view env_id,
                                            std::string_view services_key) const;
    // "~/" at the start of a configured path is the home directory.
    std::string expand_home(std::string path) const;
};

// "true" in any letter case, as the AWS tools read boolean settings.
bool aws_bool(const std::optional<std::string>& value);

}  // namespace pelvane::storage
