// Test helper: writes KLV bytes by hand, so hostile header partitions (odd BER lengths,
// unknown local tags, oversized declarations) can be built in a few lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "mxf/fill.hpp"
#include "mxf/header_metadata.hpp"
#include "mxf/partition.hpp"
#include "mxf/primer.hpp"
#include "mxf/ul.hpp"

namespace pelvane::mxf::testing {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
inline void put_be(Bytes& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline Bytes ul_bytes(const Ul& ul) {
    return Bytes(ul.bytes.begin(), ul.bytes.end());
}
// The shortest BER form, or a long form of `octets` octets when given.
inline Bytes ber(std::uint64_t length, int octets = 0) {
    Bytes out;
    if (octets == 0 && length < 0x80) return {static_cast<std::uint8_t>(length)};
    if (octets == 0) {
        octets = 1;
        while (octets < 8 && (length >> (8 * octets)) != 0) ++octets;
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | octets));
    put_be(out, length, octets);
    return out;
}
inline Bytes klv(const Ul& key, const Bytes& value) {
    Bytes out = ul_bytes(key);
    append(out, ber(value.size(), 4));
    append(out, value);
    return out;
}

struct PackFields {
    std::uint8_t kind = 0x02;    // key byte 13
    std::uint8_t status = 0x04;  // key byte 14
    std::uint64_t header_byte_count = 0;
    Ul operational_pattern{{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01,
                            0x01, 0x01, 0x01, 0x00}};
    std::vector<Ul> essence_containers;
};

inline Ul partition_key(std::uint8_t kind, std::uint8_t status) {
    Ul key = kPartitionPackKey;
    key.bytes[13] = kind;
    key.bytes[14] = status;
    return key;
}

inline Bytes partition_value(const PackFields& f) {
    Bytes v;
    put_be(v, 1, 2);  // major version
    put_be(v, 3, 2);  // minor version
    put_be(v, 1, 4);  // KAG
    put_be(v, 0, 8);  // this partition
    put_be(v, 0, 8);  // previous
    put_be(v, 0, 8);  // footer
    put_be(v, f.header_byte_count, 8);
    put_be(v, 0, 8);  // index byte count
    put_be(v, 0, 4);  // index SID
    put_be(v, 0, 8);  // body offset
    put_be(v, 1, 4);  // body SID
    append(v, ul_bytes(f.operational_pattern));
    put_be(v, f.essence_containers.size(), 4);
    put_be(v, 16, 4);
    for (const auto& ul : f.essence_containers) append(v, ul_bytes(ul));
    return v;
}

inline Bytes partition_pack(const PackFields& f) {
    return klv(partition_key(f.kind, f.status), partition_value(f));
}

inline Bytes primer_pack(const std::vector<std::pair<std::uint16_t, Ul>>& entries) {
    Bytes v;
    put_be(v, entries.size(), 4);
    put_be(v, 18, 4);
    for (const auto& [tag, ul] : entries) {
        put_be(v, tag, 2);
        append(v, ul_bytes(ul));
    }
    return klv(kPrimerPackKey, v);
}

// A local set value from (tag, bytes) items.
inline Bytes set_value(const std::vector<std::pair<std::uint16_t, Bytes>>& items) {
    Bytes v;
    for (const auto& [tag, bytes] : items) {
        put_be(v, tag, 2);
        put_be(v, bytes.size(), 2);
        append(v, bytes);
    }
    return v;
}

inline Bytes fill(std::size_t size) {
    return klv(kFillKey, Bytes(size, 0));
}

// Local tags used by the fixtures: 0x3C0A is InstanceUID, 0x8001 a private item.
inline constexpr std::uint16_t kInstanceTag = 0x3C0A;
inline constexpr std::uint16_t kPrivateTag = 0x8001;
inline const Ul kPrivateItem{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0e, 0x0e, 0x09, 0x01,
                              0x01, 0x01, 0x01, 0x00, 0x00}};
inline const Ul kOtherSetKey{{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01,
                              0x01, 0x01, 0x01, 0x18, 0x00}};

inline Bytes instance_uid(std::uint8_t n) {
    Bytes uid(16, 0);
    uid[0] = 0x10;
    uid[15] = n;
    return uid;
}

inline Bytes preface(std::uint8_t n) {
    return klv(kPrefaceKey, set_value({{kInstanceTag, instance_uid(n)}}));
}
inline Bytes other_set(std::uint8_t n) {
    return klv(kOtherSetKey, set_value({{kInstanceTag, instance_uid(n)}, {kPrivateTag, {n}}}));
}
inline Bytes standard_primer() {
    return primer_pack({{kInstanceTag, kInstanceUidUl}, {kPrivateTag, kPrivateItem}});
}

}  // namespace pelvane::mxf::testing
