// CplParseError: why a text could not be read as a composition playlist.
#pragma once

#include <string>
#include <variant>
#include "core/cpl/value_types.hpp"

#include "core/bind/bind_error.hpp"

namespace pelvane::cpl {

class CplParseError {
  public:
    struct Xml {
        bind::BindError error;  // the data-binding reader's error
    };
    struct StrictUnknownXml {
        std::string text;
    };
    struct StrictSchema {
        std::string text;
    };
    struct SignatureVerifierRequired {};
    struct SignatureVerificationFailed {
        std::string text;  // the verifier's reason
    };

    using Variant = std::variant<Xml, StrictUnknownXml, StrictSchema, SignatureVerifierRequired,
                                 SignatureVerificationFailed>;

    CplParseError(Variant v) : value(std::move(v)) {}

    // "XML parse error: {}", "strict unknown XML token(s): {}", "strict schema violation: {}",
    // "XMLDSIG verifier is required for selected signature mode", "XMLDSIG verification failed:
    // {}".
    std::string message() const;
    // The variant name and its payload in parentheses, e.g. StrictSchema("...").
    std::string debug_string() const;
    // The reader's error for Xml; nullptr for the other variants.
    const bind::BindError* source() const;

    template <typename Alternative>
    bool is() const {
        return std::holds_alternative<Alternative>(value);
    }

    Variant value;
};

}  // namespace pelvane::cpl
