// HeaderMetadata: the sets of an MXF file's header metadata, decoded through its primer pack,
// indexed by InstanceUID, with the root Preface.
//   auto metadata = read_header_metadata(path);
//   if (metadata) { const LocalSet& preface = metadata->root(); ... }
// Only the header partition is read: values other than the primer and the sets are skipped by
// seeking, and reading ends at HeaderByteCount, an index table segment, the next partition pack,
// the first essence element or a key outside the SMPTE label space.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/error.hpp"
#include "mxf/local_set.hpp"
#include "mxf/partition.hpp"
#include "mxf/reader.hpp"
#include "mxf/regxml_sets.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf {

inline constexpr Ul kPrefaceKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01,
                                 0x01, 0x01, 0x01, 0x2f, 0x00}};
inline constexpr Ul kInstanceUidUl{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                    0x15, 0x02, 0x00, 0x00, 0x00, 0x00}};
// The primer is looked for among this many triplets after the partition pack.
inline constexpr std::size_t kPrimerSearchLimit = 32;

struct HeaderMetadataError {
    struct Mxf {
        MxfError error;
        friend bool operator==(const Mxf&, const Mxf&) = default;
    };
    struct Klv {
        KlvError error;
        friend bool operator==(const Klv&, const Klv&) = default;
    };
    struct Io {
        IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct NoPartitionPack {
        friend bool operator==(const NoPartitionPack&, const NoPartitionPack&) = default;
    };
    struct NoPrimerPack {
        friend bool operator==(const NoPrimerPack&, const NoPrimerPack&) = default;
    };
    struct NoRootObject {
        friend bool operator==(const NoRootObject&, const NoRootObject&) = default;
    };
    std::variant<Mxf, Klv, Io, NoPartitionPack, NoPrimerPack, NoRootObject> value;

    // "MXF error: {}", "KLV error: {}", "I/O error: {}", "no partition pack found",
    // "no primer pack found", "no root object found in header metadata".
    std::string message() const;
    friend bool operator==(const HeaderMetadataError&, const HeaderMetadataError&) = default;
};

// What a set takes beside its coded value: the set, its index entry and the allocation of its
// value, a few dozen bytes, with room for the list of sets growing.
inline constexpr std::uint64_t kSetCost = 256;

// Each set is held once, in `sets`: its coded value and at most kSetCost bytes besides.
struct HeaderMetadata {
    PartitionPack partition;
    std::vector<LocalSet> sets;  // every decoded set, in file order
    InstanceMap instances;       // by InstanceUID, positions in `sets`; a later set replaces
    std::size_t root_index = 0;  // the first Preface in `sets`

    const LocalSet& root() const { return sets[root_index]; }
    HeaderSets header_sets() const { return {sets, instances}; }
};

std::expected<HeaderMetadata, HeaderMetadataError> read_header_metadata(
    const std::filesystem::path& path);
// Each set kept is held from the reader (FileReader::hold) at its coded value and kSetCost bytes,
// until the reader goes; a set dropped gives its value back at once.
std::expected<HeaderMetadata, HeaderMetadataError> read_header_metadata(FileReader& reader);

}  // namespace pelvane::mxf
