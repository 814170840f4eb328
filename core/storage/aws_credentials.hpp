// The standard AWS credential chain: environment, profile (assumed roles, single sign-on,
// static keys, credential_process), web identity, container and instance metadata.
#pragma once

#include <ctime>
#include <expected>
#include <optional>
#include <string>

#include "core/storage/aws_config.hpp"
#include "core/storage/http.hpp"

namespace pelvane::storage {

// The first credentials that the chain yields, or a description of why none could be had
// (the description never holds a secret).
std::expected<Credentials, std::string> resolve_credentials(const AwsConfig& config);

// Seconds since the epoch of an ISO 8601 UTC time ("2026-01-01T00:00:00Z", fractions and
// "UTC" suffix accepted).
std::optional<std::time_t> parse_utc_time(const std::string& text);

// The STS endpoint of assumed roles: the endpoint override, else the region's own endpoint.
std::string sts_endpoint(const AwsConfig& config);

}  // namespace pelvane::storage
