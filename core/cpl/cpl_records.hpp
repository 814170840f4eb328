// Data-binding readers of the CPL records, from the root element down to markers.
#pragma once

#include <expected>
#include "core/cpl/value_types.hpp"

#include "core/bind/bind_error.hpp"
#include "core/cpl/composition_playlist.hpp"
#include "xml/dom.hpp"

namespace pelvane::cpl {

// Reads the members of the root record from the children of the document element, whatever its
// name. The document is parsed with namespace processing off. The members not read from XML are
// left at their defaults.
std::expected<CompositionPlaylist, bind::BindError> read_composition_playlist(
    const xml::Document& document);

}  // namespace pelvane::cpl
