// Signature modes: record, require, verify when present, require and verify.
#include "core/cpl/signature_check.hpp"
#include "core/cpl/value_types.hpp"

#include <string>

namespace pelvane::cpl {
namespace {

// The message for a StrictSchema error, raised when the mode needs a signature and neither marker
// occurs; the tests see it behind a "strict schema violation: " prefix.
constexpr std::string_view kSignatureRequired =
    "Signature element is required by selected signature mode";

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// Passes the whole unparsed text to the verifier: a returned string is the failure reason and none
// means accepted. A verifying mode with no verifier set fails here instead of skipping the check.
std::expected<bool, CplParseError> verify(std::string_view text, const CplParseOptions& options) {
    if (options.verifier == nullptr) {
        return std::unexpected(CplParseError{CplParseError::SignatureVerifierRequired{}});
    }
    if (auto failure = options.verifier->verify(text)) {
        return std::unexpected(
            CplParseError{CplParseError::SignatureVerificationFailed{std::move(*failure)}});
    }
    return true;
}

std::expected<bool, CplParseError> required_missing() {
    return std::unexpected(
        CplParseError{CplParseError::StrictSchema{std::string(kSignatureRequired)}});
}

std::expected<bool, CplParseError> signature_present(std::string_view text,
                                                     const CplParseOptions& options) {
    // The two markers are plain substrings, so "<Signature" also matches longer tags such as
    // "<SignatureValue", and ":Signature" matches "ds:SignatureValue".
    const bool strong = contains(text, "<Signature");
    const bool weak = contains(text, ":Signature");
    const SignatureMode mode = options.signature_mode;
    const bool verifying =
        mode == SignatureMode::VerifyIfPresent || mode == SignatureMode::RequireVerified;
    // A strong marker counts as present in every mode, and only the two verifying modes call the
    // verifier; Require with "<Signature/>" returns true untouched.
    if (strong) return verifying ? verify(text, options) : true;
    // Without a strong marker, the weak marker decides. For example, Require with no marker gives
    // the StrictSchema error, while VerifyIfPresent with no marker gives false without calling the
    // verifier.
    switch (mode) {
        case SignatureMode::Ignore:
            return weak;
        case SignatureMode::Require:
            return weak ? std::expected<bool, CplParseError>(true) : required_missing();
        case SignatureMode::VerifyIfPresent:
            return weak ? verify(text, options) : false;
        case SignatureMode::RequireVerified:
            return weak ? verify(text, options) : required_missing();
    }
    // Reached only by a mode value outside the four named cases.
    return weak;
}

}  // namespace

std::expected<SignatureFlags, CplParseError> check_signature(std::string_view text,
                                                             const CplParseOptions& options) {
    SignatureFlags flags;
    // Signer detection does not depend on the mode and cannot fail, but a signature error discards
    // it along with the flags.
    flags.has_signer = contains(text, "<Signer") || contains(text, ":Signer");
    auto signature = signature_present(text, options);
    if (!signature) return std::unexpected(std::move(signature.error()));
    flags.has_signature = *signature;
    return flags;
}

}  // namespace pelvane::cpl
