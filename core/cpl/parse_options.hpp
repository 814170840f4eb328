// Options of the CPL reader: signature handling, an optional XML-DSig verifier and strict checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {

// Verifies the XML signature of a CPL text; the program supplies none of its own.
class XmlDsigVerifier {
  public:
    virtual ~XmlDsigVerifier() = default;
    // The CPL text exactly as given to the reader; absent means the signature was verified,
    // otherwise the reason it was not.
    virtual std::optional<std::string> verify(std::string_view text) const = 0;
};

enum class SignatureMode : std::uint8_t {
    Ignore = 0,           // record whether a signature is present
    Require = 1,          // a signature must be present
    VerifyIfPresent = 2,  // verify a signature when there is one
    RequireVerified = 3,  // a signature must be present and verify
};

struct CplParseOptions {
    const XmlDsigVerifier* verifier = nullptr;  // borrowed for the call
    SignatureMode signature_mode = SignatureMode::Ignore;
    bool strict_unknown_xml = false;  // report elements and attributes the model does not know
    bool strict_schema = false;       // require segments, and a sequence in every segment
};

}  // namespace pelvane::cpl
