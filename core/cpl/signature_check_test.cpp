// Signer and signature tests under the four signature modes, with a fake verifier.
#include "core/cpl/signature_check.hpp"
#include "core/cpl/value_types.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

// Returns its fixed result on every call and records each text it receives, so a case can check
// whether the verifier ran and on what input.
class FakeVerifier : public XmlDsigVerifier {
  public:
    explicit FakeVerifier(std::optional<std::string> result) : result_(std::move(result)) {}
    std::optional<std::string> verify(std::string_view text) const override {
        seen_.emplace_back(text);
        return result_;
    }
    // Mutable because verify is const in the interface.
    mutable std::vector<std::string> seen_;

  private:
    std::optional<std::string> result_;
};

// Which fake a case installs; None leaves options.verifier null.
enum class Verifier { None, Accepts, Rejects };

struct SignatureCase {
    std::string_view name;
    std::string_view text;
    SignatureMode mode;
    Verifier verifier;
    std::string expected;  // "signature=<bool>" or the error message
    // Whether the verifier should have received at least one call.
    bool verifier_called;
};

constexpr std::string_view kStrong = "<CompositionPlaylist><Signature/></CompositionPlaylist>";
// Holds ":Signature" only as the start of ":SignatureValue" and has no "<Signature", so it takes
// the weak-marker path.
constexpr std::string_view kWeak =
    "<CompositionPlaylist><ds:SignatureValue/></CompositionPlaylist>";
constexpr std::string_view kNone = "<CompositionPlaylist/>";
constexpr std::string_view kRequired =
    "strict schema violation: Signature element is required by selected signature mode";
constexpr std::string_view kNoVerifier = "XMLDSIG verifier is required for selected signature mode";

TEST(SignatureCheck, ModesDecidePresenceVerificationAndFailure) {
    // "ignore strong" and "require strong" pass a rejecting verifier and still read true, which
    // shows non-verifying modes never call it. "require verified none, no verifier" yields the
    // missing-signature error, so absence is reported before the verifier is checked.
    const SignatureCase cases[] = {
        {"ignore strong", kStrong, SignatureMode::Ignore, Verifier::Rejects, "signature=true",
         false},
        {"ignore weak", kWeak, SignatureMode::Ignore, Verifier::None, "signature=true", false},
        {"ignore none", kNone, SignatureMode::Ignore, Verifier::None, "signature=false", false},
        {"ignore in comment", "<a><!-- <Signature --></a>", SignatureMode::Ignore, Verifier::None,
         "signature=true", false},
        {"require strong", kStrong, SignatureMode::Require, Verifier::Rejects, "signature=true",
         false},
        {"require weak", kWeak, SignatureMode::Require, Verifier::None, "signature=true", false},
        {"require none", kNone, SignatureMode::Require, Verifier::Accepts, std::string(kRequired),
         false},
        {"verify strong, no verifier", kStrong, SignatureMode::VerifyIfPresent, Verifier::None,
         std::string(kNoVerifier), false},
        {"verify strong, accepted", kStrong, SignatureMode::VerifyIfPresent, Verifier::Accepts,
         "signature=true", true},
        {"verify weak, rejected", kWeak, SignatureMode::VerifyIfPresent, Verifier::Rejects,
         "XMLDSIG verification failed: digest mismatch", true},
        {"verify none", kNone, SignatureMode::VerifyIfPresent, Verifier::Rejects, "signature=false",
         false},
        {"require verified strong, rejected", kStrong, SignatureMode::RequireVerified,
         Verifier::Rejects, "XMLDSIG verification failed: digest mismatch", true},
        {"require verified weak, accepted", kWeak, SignatureMode::RequireVerified,
         Verifier::Accepts, "signature=true", true},
        {"require verified none", kNone, SignatureMode::RequireVerified, Verifier::Accepts,
         std::string(kRequired), false},
        {"require verified none, no verifier", kNone, SignatureMode::RequireVerified,
         Verifier::None, std::string(kRequired), false},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each case, so seen_ starts empty and the called check sees only this
        // case.
        FakeVerifier accepts(std::nullopt);
        FakeVerifier rejects(std::string("digest mismatch"));
        CplParseOptions options;
        options.signature_mode = c.mode;
        const FakeVerifier* verifier = c.verifier == Verifier::Accepts   ? &accepts
                                       : c.verifier == Verifier::Rejects ? &rejects
                                                                         : nullptr;
        options.verifier = verifier;
        const auto result = check_signature(c.text, options);
        // Success and failure are folded into one string, so a single expected value covers both
        // outcomes.
        const std::string got =
            result ? fmt::format("signature={}", result->has_signature) : result.error().message();
        EXPECT_EQ(got, c.expected) << c.name;
        const bool called = verifier != nullptr && !verifier->seen_.empty();
        EXPECT_EQ(called, c.verifier_called) << c.name;
        if (called) {
            // The verifier must receive the full input text unchanged, not a fragment of it.
            EXPECT_EQ(verifier->seen_.front(), c.text) << c.name;
        }
    }
}

TEST(SignatureCheck, SignerIsAPlainSubstringTest) {
    // "<!-- <Signer -->" counts because the test only looks for substrings. "<a>Signer</a>" does
    // not count because neither '<' nor ':' directly precedes Signer.
    const std::pair<std::string_view, bool> cases[] = {
        {"<Signer>", true},      {"<cpl:Signer>", true},   {"<!-- <Signer -->", true},
        {"<Signature/>", false}, {"<a>Signer</a>", false},
    };
    for (const auto& [text, expected] : cases) {
        // Default options must read every text here, including "<Signature/>", for the signer flag
        // to be compared.
        const auto result = check_signature(text, CplParseOptions{});
        ASSERT_TRUE(result) << text;
        EXPECT_EQ(result->has_signer, expected) << text;
    }
}

}  // namespace
}  // namespace pelvane::cpl
