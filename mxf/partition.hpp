// The partition pack (ST 377-1): its key tests, its kind and status, and its decoded fields.
//   auto pack = PartitionPack::from_triplet(triplet);  // nothing when not a partition pack
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/error.hpp"
#include "mxf/stream.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf {

// Bytes 13 and 14 (kind and status) are zero here; real keys carry them.
inline constexpr Ul kPartitionPackKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01,
                                       0x02, 0x01, 0x01, 0x00, 0x00, 0x00}};
inline constexpr Ul kIndexTableSegmentKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d,
                                           0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00}};
// Any partition pack: bytes 0 to 6 and 8 to 10 (a primer pack passes too).
inline constexpr std::uint16_t kAnyPartitionMask = 0xFEE0;
// A partition pack to decode: bytes 0 to 6, 8 to 12 and 15.
inline constexpr std::uint16_t kPartitionDecodeMask = 0xFEF9;

enum class PartitionKind : std::uint8_t { Header, Body, Footer };
enum class PartitionStatus : std::uint8_t {
    OpenIncomplete,
    ClosedIncomplete,
    OpenComplete,
    ClosedComplete
};

std::string_view to_string(PartitionKind kind);
std::string_view to_string(PartitionStatus status);
constexpr bool is_open(PartitionStatus status) {
    return status == PartitionStatus::OpenIncomplete || status == PartitionStatus::OpenComplete;
}

bool is_partition_pack_key(const Ul& ul);
// A UL-form key that decodes as a partition pack with a known kind and status: what ends the
// header metadata when the next partition begins.
bool is_decodable_partition_key(const Auid& key);

struct PartitionPack {
    PartitionKind kind = PartitionKind::Header;
    PartitionStatus status = PartitionStatus::ClosedComplete;
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    std::uint32_t kag_size = 0;
    std::uint64_t this_partition = 0;
    std::uint64_t previous_partition = 0;
    std::uint64_t footer_partition = 0;
    std::uint64_t header_byte_count = 0;
    std::uint64_t index_byte_count = 0;
    std::uint32_t index_sid = 0;
    std::uint64_t body_offset = 0;
    std::uint32_t body_sid = 0;
    Ul operational_pattern;
    std::vector<Ul> essence_containers;

    // Nothing when the key is a UUID or fails the decode test; InvalidPartitionKey for an
    // unknown kind or status; a value that ends inside an integer is a Klv error, inside a
    // label an Io error. Bytes after the container batch are ignored.
    static std::expected<std::optional<PartitionPack>, MxfError> from_triplet(
        const KlvTriplet& triplet);
    static std::expected<std::optional<PartitionPack>, MxfError> decode(
        const Auid& key, std::span<const std::uint8_t> value);

    friend bool operator==(const PartitionPack&, const PartitionPack&) = default;
};

}  // namespace pelvane::mxf
