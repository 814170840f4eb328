// The CPL reader: namespace, signer and signature tests, the optional unknown-token scan, the
// data-binding read of the root element and the optional strict checks.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include "core/cpl/value_types.hpp"

#include "core/cpl/composition_playlist.hpp"
#include "core/cpl/cpl_parse_error.hpp"
#include "core/cpl/parse_options.hpp"

namespace pelvane::cpl {

// Reads a whole CPL document. The root element's name is not checked; its children are matched
// on local names, so prefixed and unprefixed documents read alike.
std::expected<CompositionPlaylist, CplParseError> parse_cpl_with_options(
    std::string_view text, const CplParseOptions& options);

// parse_cpl_with_options with the default options: no verifier, signatures only recorded, no
// strict checks.
std::expected<CompositionPlaylist, CplParseError> parse_cpl(std::string_view text);

// The same on a text the caller hands over: the tree, the checks and the model's `source_xml`
// share it, so it is never copied.
std::expected<CompositionPlaylist, CplParseError> parse_cpl_with_options(
    std::shared_ptr<const std::string> text, const CplParseOptions& options);
std::expected<CompositionPlaylist, CplParseError> parse_cpl(
    std::shared_ptr<const std::string> text);

}  // namespace pelvane::cpl
