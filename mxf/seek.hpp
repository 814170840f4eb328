// Finding the header partition pack behind an optional run-in (ST 377-1: at most 65,536 bytes).
#pragma once

#include <cstdint>
#include <expected>

#include "mxf/error.hpp"
#include "mxf/reader.hpp"

namespace pelvane::mxf {

inline constexpr std::uint64_t kMaxRunIn = 65536;

// The offset of the first label within the run-in that passes is_partition_pack_key (offsets 0
// to 65,536), with the reader positioned there; NoPartitionPack otherwise. The window is read
// once and scanned in memory.
std::expected<std::uint64_t, MxfError> seek_header_partition(FileReader& reader);

}  // namespace pelvane::mxf
