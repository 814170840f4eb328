// Partition pack decoding.
#include "mxf/partition.hpp"

#include <array>

#include "mxf/ber.hpp"

namespace pelvane::mxf {
namespace {

// Indexed by the enumerator's value, so the order here must follow the declaration order of
// PartitionKind, as kStatusNames must follow PartitionStatus.
constexpr std::array<std::string_view, 3> kKindNames = {"Header", "Body", "Footer"};
constexpr std::array<std::string_view, 4> kStatusNames = {"OpenIncomplete", "ClosedIncomplete",
                                                          "OpenComplete", "ClosedComplete"};

// Byte 13 carries the kind (0x02 to 0x04) and byte 14 the status (0x01 to 0x04); both masks leave
// these bytes out, so this range test is what rejects keys such as kind 0x05 or status 0x00.
bool known_kind_and_status(const std::array<std::uint8_t, 16>& bytes) {
    return bytes[13] >= 0x02 && bytes[13] <= 0x04 && bytes[14] >= 0x01 && bytes[14] <= 0x04;
}

}  // namespace

std::string_view to_string(PartitionKind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::string_view to_string(PartitionStatus status) {
    return kStatusNames[static_cast<std::size_t>(status)];
}

// The loose mask checks only bytes 0 to 6 and 8 to 10, which the primer pack key shares, so it
// passes too.
bool is_partition_pack_key(const Ul& ul) {
    return Ul::equals_with_mask(ul, kPartitionPackKey, kAnyPartitionMask);
}

// Combines the same two tests that decode runs; decode tells them apart, giving nothing for a mask
// miss and an error for an unknown kind or status.
bool is_decodable_partition_key(const Auid& key) {
    return key.is_ul_matching(kPartitionPackKey, kPartitionDecodeMask) &&
           known_kind_and_status(key.bytes);
}

std::expected<std::optional<PartitionPack>, MxfError> PartitionPack::from_triplet(
    const KlvTriplet& triplet) {
    return decode(triplet.key, triplet.value);
}

std::expected<std::optional<PartitionPack>, MxfError> PartitionPack::decode(
    const Auid& key, std::span<const std::uint8_t> value) {
    if (!key.is_ul_matching(kPartitionPackKey, kPartitionDecodeMask)) {
        return std::optional<PartitionPack>{};
    }
    if (!known_kind_and_status(key.bytes)) {
        return std::unexpected(MxfError{MxfError::InvalidPartitionKey{}});
    }
    PartitionPack pack;
    // For key bytes 0x03 and 0x01, the kind is 0x03 - 0x02 = 1 (Body) and the status 0x01 - 0x01 =
    // 0 (OpenIncomplete); the range test above keeps both inside the enumerations.
    pack.kind = static_cast<PartitionKind>(key.bytes[13] - 0x02);
    pack.status = static_cast<PartitionStatus>(key.bytes[14] - 0x01);

    ByteCursor cursor(value);
    std::optional<KlvError> failure;
    // Once a read fails, later calls do nothing, so only the first error is kept and the remaining
    // members stay at their defaults until the check below returns.
    const auto field = [&](auto& member, auto read) {
        if (failure) return;
        auto result = (cursor.*read)();
        if (!result) {
            failure = result.error();
            return;
        }
        member = *result;
    };
    field(pack.major_version, &ByteCursor::read_u16_be);
    field(pack.minor_version, &ByteCursor::read_u16_be);
    field(pack.kag_size, &ByteCursor::read_u32_be);
    field(pack.this_partition, &ByteCursor::read_u64_be);
    field(pack.previous_partition, &ByteCursor::read_u64_be);
    field(pack.footer_partition, &ByteCursor::read_u64_be);
    field(pack.header_byte_count, &ByteCursor::read_u64_be);
    field(pack.index_byte_count, &ByteCursor::read_u64_be);
    field(pack.index_sid, &ByteCursor::read_u32_be);
    field(pack.body_offset, &ByteCursor::read_u64_be);
    field(pack.body_sid, &ByteCursor::read_u32_be);
    // The integers take 64 bytes (two u16, a u32, five u64, a u32, a u64 and a u32), so the
    // operational pattern sits at bytes 64 to 79 and the batch count at 80.
    if (failure) return std::unexpected(MxfError{MxfError::Klv{std::move(*failure)}});

    // The cursor's error is dropped to nullopt, so a label cut short is reported through io_eof
    // rather than as the cursor's own error.
    const auto label = [&]() -> std::optional<Ul> {
        auto bytes = cursor.read_bytes(16);
        if (!bytes) return std::nullopt;
        return Ul::from_bytes(bytes->first<16>());
    };
    const auto io_eof = [] {
        return std::unexpected(MxfError{MxfError::Io{IoError::unexpected_eof()}});
    };
    auto pattern = label();
    if (!pattern) return io_eof();
    pack.operational_pattern = *pattern;

    std::uint32_t count = 0;
    field(count, &ByteCursor::read_u32_be);
    std::uint32_t item_size = 0;
    // The item size is read only to move past it; each container is read as 16 bytes whatever it
    // declares.
    field(item_size, &ByteCursor::read_u32_be);
    if (failure) return std::unexpected(MxfError{MxfError::Klv{std::move(*failure)}});
    // The declared count reserves nothing: each label must be there to be added.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto container = label();
        if (!container) return io_eof();
        pack.essence_containers.push_back(*container);
    }
    return pack;
}

}  // namespace pelvane::mxf
