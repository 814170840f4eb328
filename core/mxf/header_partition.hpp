// The strict second look at a track file's header partition pack: at offset 0, no run-in, a
// bounded pack, the operational pattern and the essence container list.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "mxf/byte_source.hpp"
#include "mxf/error.hpp"

namespace pelvane::mxf_checks {

struct HeaderPartitionInfo {
    std::string operational_pattern;              // format_ul text
    std::vector<std::string> essence_containers;  // format_ul texts, in pack order
};

// Pack values outside these bounds are refused before they are read.
inline constexpr std::uint64_t kMinPackLength = 88;
inline constexpr std::uint64_t kMaxPackLength = 4096;

struct MxfParseError {
    struct Io {
        mxf::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct NotMxf {
        friend bool operator==(const NotMxf&, const NotMxf&) = default;
    };
    struct Klv {
        std::uint64_t offset = 0;
        std::string text;
        friend bool operator==(const Klv&, const Klv&) = default;
    };
    struct TooShort {
        std::uint64_t length = 0;
        std::uint64_t minimum = 0;
        friend bool operator==(const TooShort&, const TooShort&) = default;
    };
    struct TooLarge {
        std::uint64_t length = 0;
        std::uint64_t maximum = 0;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    std::variant<Io, NotMxf, Klv, TooShort, TooLarge> value;

    std::string message() const;
    friend bool operator==(const MxfParseError&, const MxfParseError&) = default;
};

// The BER length error offsets point at the pack's first length byte (16).
std::expected<HeaderPartitionInfo, MxfParseError> parse_header_partition(mxf::ByteSource& source);
// The same for a local file, opened here.
std::expected<HeaderPartitionInfo, MxfParseError> parse_header_partition(
    const std::filesystem::path& path);

}  // namespace pelvane::mxf_checks
