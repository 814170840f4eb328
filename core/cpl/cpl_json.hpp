// The JSON form of the CPL model: XML element names as keys in member order, absent members as
// null, lists as arrays, attributes as "@name" and element text as "$text".
#pragma once

#include <string>
#include "core/cpl/value_types.hpp"

#include <nlohmann/json_fwd.hpp>

#include "core/cpl/composition_playlist.hpp"

namespace pelvane::cpl {

nlohmann::ordered_json composition_playlist_to_json(const CompositionPlaylist& cpl);
// The same, written into `slot` in place.
void write_composition_playlist_json(nlohmann::ordered_json& slot, const CompositionPlaylist& cpl);

// Header and timeline records, for writers that place them on their own.
nlohmann::ordered_json content_kind_to_json(const ContentKindElement& kind);
nlohmann::ordered_json marker_label_to_json(const MarkerLabelElement& label);
nlohmann::ordered_json segment_list_to_json(const SegmentList& list);

// The kind-with-scope form of a ContentKind or a marker Label: the value's text, or
// {"$text": text, "@scope": scope} when there is a scope; write_json writes it into its place in
// a tree.
void to_json(nlohmann::ordered_json& json, const ContentKindElement& kind);
void to_json(nlohmann::ordered_json& json, const MarkerLabelElement& label);
void write_json(nlohmann::ordered_json& slot, const ContentKindElement& kind);
void write_json(nlohmann::ordered_json& slot, const MarkerLabelElement& label);

// Two-space pretty text of the CPL's JSON form.
std::string composition_playlist_to_pretty_json(const CompositionPlaylist& cpl);

}  // namespace pelvane::cpl
