// Big-endian readers over a value held in memory (ByteCursor) or a file, and the BER length of a
// KLV triplet (ST 336). Every multi-byte integer of MXF structures is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "mxf/error.hpp"
#include "mxf/reader.hpp"

namespace pelvane::mxf {

// A position-keeping view of bytes; reads past the end fail with an end-of-data I/O error and
// leave the position where it was.
class ByteCursor {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return data_.size() - position_; }
    bool at_end() const { return position_ == data_.size(); }

    std::expected<std::uint8_t, KlvError> read_u8();
    std::expected<std::uint16_t, KlvError> read_u16_be();
    std::expected<std::uint32_t, KlvError> read_u32_be();
    std::expected<std::uint64_t, KlvError> read_u64_be();
    // The next `count` bytes, viewed, not copied.
    std::expected<std::span<const std::uint8_t>, KlvError> read_bytes(std::size_t count);

  private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// One byte from a file; the end of the file is an Io error like any other failure.
std::expected<std::uint8_t, KlvError> read_u8(FileReader& reader);

inline std::expected<std::uint16_t, KlvError> read_u16_be(ByteCursor& cursor) {
    return cursor.read_u16_be();
}
inline std::expected<std::uint32_t, KlvError> read_u32_be(ByteCursor& cursor) {
    return cursor.read_u32_be();
}
inline std::expected<std::uint64_t, KlvError> read_u64_be(ByteCursor& cursor) {
    return cursor.read_u64_be();
}

// The BER length that `first` begins: below 0x80 the length itself; 0x81 to 0x88 the count of
// big-endian octets that `next_octet` delivers. 0x80 (indefinite) and 0x89 and above are
// BerLengthTooLong with the low seven bits.
template <typename NextOctet>
std::expected<std::uint64_t, KlvError> decode_ber_length(std::uint8_t first,
                                                         NextOctet&& next_octet) {
    if (first < 0x80) return first;
    const std::uint8_t octets = first & 0x7F;
    if (octets == 0 || octets > 8)
        return std::unexpected(KlvError{KlvError::BerLengthTooLong{octets}});
    std::uint64_t length = 0;
    for (std::uint8_t i = 0; i < octets; ++i) {
        std::expected<std::uint8_t, KlvError> octet = next_octet();
        if (!octet) return std::unexpected(octet.error());
        length = length << 8 | *octet;
    }
    return length;
}

}  // namespace pelvane::mxf
