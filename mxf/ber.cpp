// Big-endian integer reading from memory.
#include "mxf/ber.hpp"

namespace pelvane::mxf {
namespace {

// Builds the value most significant byte first: 0x01 0x02 read as a u16 gives 0x0102. On short
// data it fails before touching `position`, so the cursor stays where it was.
template <typename T>
std::expected<T, KlvError> read_be(std::span<const std::uint8_t> data, std::size_t& position) {
    if (data.size() - position < sizeof(T)) return std::unexpected(KlvError::eof());
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value << 8 | data[position + i]);
    position += sizeof(T);
    return value;
}

}  // namespace

std::expected<std::uint8_t, KlvError> ByteCursor::read_u8() {
    return read_be<std::uint8_t>(data_, position_);
}
std::expected<std::uint16_t, KlvError> ByteCursor::read_u16_be() {
    return read_be<std::uint16_t>(data_, position_);
}
std::expected<std::uint32_t, KlvError> ByteCursor::read_u32_be() {
    return read_be<std::uint32_t>(data_, position_);
}
std::expected<std::uint64_t, KlvError> ByteCursor::read_u64_be() {
    return read_be<std::uint64_t>(data_, position_);
}

// Any failure of read_exact, the end of the file included, becomes a KlvError of the Io kind.
std::expected<std::uint8_t, KlvError> read_u8(FileReader& reader) {
    std::uint8_t octet = 0;
    if (auto read = reader.read_exact(std::span(&octet, 1)); !read) {
        return std::unexpected(KlvError::io(read.error()));
    }
    return octet;
}

// The view shares the cursor's bytes, so it is valid only as long as the data behind the cursor.
std::expected<std::span<const std::uint8_t>, KlvError> ByteCursor::read_bytes(std::size_t count) {
    if (remaining() < count) return std::unexpected(KlvError::eof());
    auto bytes = data_.subspan(position_, count);
    position_ += count;
    return bytes;
}

}  // namespace pelvane::mxf
