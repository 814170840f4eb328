// KLV triplet reading.
#include "mxf/stream.hpp"

#include <algorithm>

#include "mxf/ber.hpp"

namespace pelvane::mxf {
namespace {

// The largest piece read_value grows and fills at once: a 2.5 MiB value is read as 1 MiB, 1 MiB
// and 0.5 MiB.
constexpr std::size_t kValueStep = 1 << 20;

}  // namespace

std::expected<std::optional<KlvHeader>, KlvError> KlvStream::read_header() {
    KlvHeader header;
    header.key_offset = reader_.position();
    auto first = reader_.read(std::span(header.key_bytes).first(1));
    if (!first) return std::unexpected(KlvError::io(first.error()));
    // Zero bytes at the first key byte is the only clean end. A key cut off after that byte is
    // KeyTruncated instead.
    if (*first == 0) return std::optional<KlvHeader>{};
    if (!reader_.read_exact(std::span(header.key_bytes).subspan(1))) {
        return std::unexpected(KlvError{KlvError::KeyTruncated{}});
    }
    header.key = Auid::from_bytes(header.key_bytes);

    // Octets are pulled one at a time, so decode_ber_length reads only as many as the first octet
    // announces.
    const auto next_octet = [&] { return read_u8(reader_); };
    auto first_octet = next_octet();
    if (!first_octet) return std::unexpected(first_octet.error());
    auto length = decode_ber_length(*first_octet, next_octet);
    if (!length) return std::unexpected(length.error());
    header.length = *length;
    // Recorded after the length octets, so read_value and skip_value can seek here wherever the
    // reader has moved since.
    header.value_offset = reader_.position();
    return header;
}

std::expected<std::vector<std::uint8_t>, KlvError> KlvStream::read_value(const KlvHeader& header) {
    if (header.length > max_value_length_) {
        return std::unexpected(KlvError{KlvError::ValueTooLong{header.length, max_value_length_}});
    }
    reader_.seek(header.value_offset);
    // Both checks come before reserve, so a declared 256 MiB value in a 1 KB file costs no
    // allocation.
    if (header.length > reader_.remaining()) return std::unexpected(KlvError::eof());
    if (auto held = reader_.hold(header.length); !held)
        return std::unexpected(KlvError::io(held.error()));
    // Exactly the value's length, so that the bytes read are never moved nor doubled.
    std::vector<std::uint8_t> value;
    // Reserved once in full, so the stepwise resizes below never reallocate.
    value.reserve(static_cast<std::size_t>(header.length));
    while (value.size() < header.length) {
        const std::size_t done = value.size();
        const auto step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kValueStep, header.length - done));
        value.resize(done + step);
        if (auto read = reader_.read_exact(std::span(value).subspan(done)); !read) {
            return std::unexpected(KlvError::io(read.error()));
        }
    }
    return value;
}

void KlvStream::give_back(std::vector<std::uint8_t>&& value) {
    // Taken before the swap, which empties the vector. Swapping with a temporary frees the
    // capacity, which clear would keep.
    const std::uint64_t length = value.size();
    std::vector<std::uint8_t>().swap(value);
    reader_.release(length);
}

std::expected<std::optional<KlvTriplet>, KlvError> KlvStream::read_triplet() {
    auto header = read_header();
    if (!header) return std::unexpected(header.error());
    if (!*header) return std::optional<KlvTriplet>{};
    auto value = read_value(**header);
    if (!value) return std::unexpected(value.error());
    return KlvTriplet{(*header)->key, std::move(*value)};
}

}  // namespace pelvane::mxf
