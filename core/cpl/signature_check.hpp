// The signer and signature tests of the CPL reader, run on the text before it is parsed.
#pragma once

#include <expected>
#include <string_view>
#include "core/cpl/value_types.hpp"

#include "core/cpl/cpl_parse_error.hpp"
#include "core/cpl/parse_options.hpp"

namespace pelvane::cpl {

struct SignatureFlags {
    bool has_signer = false;
    bool has_signature = false;
};

// Plain substring tests ("<Signer"/":Signer", "<Signature"/":Signature"), so a prefixed or
// commented signature counts too; the mode decides whether one is required and verified.
std::expected<SignatureFlags, CplParseError> check_signature(std::string_view text,
                                                             const CplParseOptions& options);

}  // namespace pelvane::cpl
