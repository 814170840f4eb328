// Id sets that several checks of the structure pass build from the package model.
#pragma once

#include <set>

#include "core/cpl/composition_playlist.hpp"
#include "core/package/package.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::validation {

// The Id of every asset of the asset map.
std::set<types::ImfUuid> asset_map_ids(const assetmap::AssetMap& asset_map);

// Every TrackFileId of a resource of a non-marker sequence of any segment of any CPL.
std::set<types::ImfUuid> referenced_track_file_ids(const package::Package& package);

// Every TrackFileId of a Resource in the ResourceList of any child of a segment's SequenceList
// but a MarkerSequence, whatever the child's name or namespace, read from the CPL's text: the
// model keeps only the seven kinds of ST 2067-3, and a track file of another kind (the
// ST 2067-203 MGASADMSignalSequence, for one) is still referenced. Empty without a text.
std::set<types::ImfUuid> track_file_ids_of_any_sequence(const cpl::CompositionPlaylist& cpl);

}  // namespace pelvane::validation
