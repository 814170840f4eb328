// What the reports say about a virtual track: its language and a short technical description,
// both taken from the essence descriptor that the sequence's first resource names.
#pragma once

#include "core/cpl/composition_playlist.hpp"

#include <optional>
#include <string>

namespace pelvane::cli {

// The descriptor named by the first resource's SourceEncoding (first Id match), if any.
const cpl::EssenceDescriptor* first_resource_descriptor(const cpl::SequenceAccess& sequence,
                                                        const cpl::CompositionPlaylist& cpl);

std::optional<std::string> language_from_descriptor_lookup(const cpl::SequenceAccess& sequence,
                                                           const cpl::CompositionPlaylist& cpl);

// "3840x2160 24fps JPEG 2000 (4K) 10-bit HDR10 (PQ)", "5.1 Surround 48.0kHz 24-bit", ...
std::optional<std::string> track_detail(const cpl::CompositionPlaylist& cpl,
                                        const cpl::SequenceAccess& sequence);

// The first 8 characters of each resource's TrackFileId, or "{} resource(s)" when none has one.
std::string resources_text(const cpl::SequenceAccess& sequence);

}  // namespace pelvane::cli
