// KlvStream: key-length-value triplets (ST 336, BER lengths) pulled one at a time from a
// FileReader. read_triplet loads the value; read_header plus read_value or skip_value lets a
// caller look at a key and its length before deciding whether the value is worth loading.
//   KlvStream stream(reader);
//   while (auto triplet = stream.read_triplet()) { if (!*triplet) break; ... }
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/error.hpp"
#include "mxf/reader.hpp"

namespace pelvane::mxf {

// The value limit every reader of this system uses: 256 MiB.
inline constexpr std::uint64_t kMaxKlvValueLength = 268435456;

struct KlvTriplet {
    Auid key;
    std::vector<std::uint8_t> value;

    friend bool operator==(const KlvTriplet&, const KlvTriplet&) = default;
};

// A key and its decoded length, with where the triplet stands in the file.
struct KlvHeader {
    Auid key;
    std::array<std::uint8_t, 16> key_bytes{};  // as in the file
    std::uint64_t length = 0;
    std::uint64_t key_offset = 0;
    std::uint64_t value_offset = 0;

    // Saturates, so a hostile length cannot wrap the position back into the file.
    std::uint64_t end() const {
        return length > UINT64_MAX - value_offset ? UINT64_MAX : value_offset + length;
    }
};

class KlvStream {
  public:
    explicit KlvStream(FileReader& reader, std::uint64_t max_value_length = kMaxKlvValueLength)
        : reader_(reader), max_value_length_(max_value_length) {}

    // The next key and length, or nothing at a clean end of the data; the reader then stands
    // at the value. No limit applies yet: a value that is only skipped may be of any length.
    std::expected<std::optional<KlvHeader>, KlvError> read_header();
    // The value of a triplet whose header was read. A length above the maximum is
    // ValueTooLong, one beyond the end of the data an end-of-file I/O error, both found before
    // anything is allocated; the reader is then asked to hold the value (FileReader::hold). The
    // buffer is of exactly the value's length, filled in steps.
    std::expected<std::vector<std::uint8_t>, KlvError> read_value(const KlvHeader& header);
    // A value read_value gave that is no longer wanted: freed, and its hold given back.
    void give_back(std::vector<std::uint8_t>&& value);
    // Moves past the value without reading it.
    void skip_value(const KlvHeader& header) { reader_.seek(header.end()); }
    // read_header then read_value.
    std::expected<std::optional<KlvTriplet>, KlvError> read_triplet();

    FileReader& reader() { return reader_; }
    std::uint64_t max_value_length() const { return max_value_length_; }

  private:
    FileReader& reader_;
    std::uint64_t max_value_length_;
};

}  // namespace pelvane::mxf
