// Strict header partition pack parse.
#include "core/mxf/header_partition.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "core/mxf/format_ul.hpp"
#include "mxf/reader.hpp"

namespace pelvane::mxf_checks {
namespace {

// Bytes 0 to 12 of every header partition pack key, the version byte included.
constexpr std::array<std::uint8_t, 13> kPackKeyPrefix = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01,
                                                         0x01, 0x0d, 0x01, 0x02, 0x01, 0x01};
// The key fills bytes 0 to 15, so the BER length starts at byte 16; both BER rejections below
// report that position.
constexpr std::uint64_t kLengthOffset = 16;

// Big-endian read of four bytes; the caller keeps at + 3 inside the span, e.g. bytes 00 00 00 10
// give 16.
std::uint32_t u32_at(std::span<const std::uint8_t> value, std::size_t at) {
    return static_cast<std::uint32_t>(value[at]) << 24 |
           static_cast<std::uint32_t>(value[at + 1]) << 16 |
           static_cast<std::uint32_t>(value[at + 2]) << 8 | value[at + 3];
}

// Wraps a reader error in the Io alternative so each failed read can return in one line.
std::unexpected<MxfParseError> io(mxf::IoError error) {
    return std::unexpected(MxfParseError{MxfParseError::Io{std::move(error)}});
}

}  // namespace

// One visitor overload per variant alternative builds the text; the test cases match these strings
// as substrings.
std::string MxfParseError::message() const {
    struct Visitor {
        std::string operator()(const Io& e) const { return "IO error: " + e.error.message(); }
        std::string operator()(const NotMxf&) const {
            return "Not a valid MXF file: invalid header partition pack key";
        }
        std::string operator()(const Klv& e) const {
            return fmt::format("KLV parse error at byte offset {}: {}", e.offset, e.text);
        }
        std::string operator()(const TooShort& e) const {
            return fmt::format(
                "Header partition pack missing or too short (got {} bytes, need ≥ {})", e.length,
                e.minimum);
        }
        std::string operator()(const TooLarge& e) const {
            return fmt::format(
                "Header partition pack body too large (got {} bytes, parser cap is {})", e.length,
                e.maximum);
        }
    };
    return std::visit(Visitor{}, value);
}

// A file that cannot be opened is an Io error, never NotMxf.
std::expected<HeaderPartitionInfo, MxfParseError> parse_header_partition(
    const std::filesystem::path& path) {
    auto file = mxf::FileSource::open(path);
    if (!file) return io(file.error());
    return parse_header_partition(*file);
}

// Reads the key, then the BER length, then exactly the value; read_exact makes every short read
// fail rather than return fewer bytes.
std::expected<HeaderPartitionInfo, MxfParseError> parse_header_partition(mxf::ByteSource& source) {
    mxf::FileReader reader(source);

    std::array<std::uint8_t, 16> key{};
    if (auto read = reader.read_exact(key); !read) {
        // Running out of bytes inside the key, as with an empty file, means not MXF; running out
        // later is an I/O error.
        if (read.error().is_eof()) return std::unexpected(MxfParseError{MxfParseError::NotMxf{}});
        return io(read.error());
    }
    // Only bytes 0 to 12 are compared, so the partition kind and status bytes that follow pass
    // whatever they hold.
    if (!std::equal(kPackKeyPrefix.begin(), kPackKeyPrefix.end(), key.begin())) {
        return std::unexpected(MxfParseError{MxfParseError::NotMxf{}});
    }

    // A short-form byte below 0x80 is the length itself. For 0x81 to 0x88 it counts the big-endian
    // bytes that follow, e.g. 0x83 00 00 68 gives count 3 and length 104.
    std::uint8_t first = 0;
    if (auto read = reader.read_exact(std::span(&first, 1)); !read) return io(read.error());
    std::uint64_t length = first;
    if (first == 0x80) {
        return std::unexpected(MxfParseError{MxfParseError::Klv{
            kLengthOffset, "Indefinite BER length not supported in partition packs"}});
    }
    if (first > 0x88) {
        return std::unexpected(MxfParseError{MxfParseError::Klv{
            kLengthOffset, fmt::format("BER length too wide: {} bytes", first & 0x7F)}});
    }
    if (first > 0x80) {
        std::array<std::uint8_t, 8> octets{};
        const std::size_t count = first & 0x7F;
        if (auto read = reader.read_exact(std::span(octets).first(count)); !read) {
            return io(read.error());
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = length << 8 | octets[i];
    }
    // Both bounds are checked before the value is allocated, so a declared length of gigabytes
    // costs nothing. The minimum of 88 keeps the fixed reads at 64 to 87 inside the value.
    if (length < kMinPackLength) {
        return std::unexpected(MxfParseError{MxfParseError::TooShort{length, kMinPackLength}});
    }
    if (length > kMaxPackLength) {
        return std::unexpected(MxfParseError{MxfParseError::TooLarge{length, kMaxPackLength}});
    }
    std::vector<std::uint8_t> value(length);
    if (auto read = reader.read_exact(value); !read) return io(read.error());

    HeaderPartitionInfo info;
    const std::span<const std::uint8_t> pack(value);
    info.operational_pattern = format_ul(pack.subspan(64, 16));
    // Only an item size of 16 is read; any other leaves the list empty, which draws the
    // NoEssenceContainers warning.
    if (u32_at(pack, 84) == 16) {
        const std::uint32_t count = u32_at(pack, 80);
        // The loop stops at the declared count or at the end of the value, whichever comes first.
        // A count larger than the bytes present is cut short without error: with length 104, only
        // the item at 88 fits.
        for (std::uint64_t i = 0, at = 88; i < count && at + 16 <= pack.size(); ++i, at += 16) {
            info.essence_containers.push_back(format_ul(pack.subspan(at, 16)));
        }
    }
    return info;
}

}  // namespace pelvane::mxf_checks
