// The digest algorithms a PKL can name for an asset (FIPS 180-4).
#pragma once

namespace pelvane::validation {

enum class DigestAlgorithm { Sha1, Sha256 };

// "SHA-1" or "SHA-256".
constexpr const char* digest_algorithm_name(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::Sha256 ? "SHA-256" : "SHA-1";
}

}  // namespace pelvane::validation
