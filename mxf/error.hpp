// Errors of MXF reading: the platform I/O error, KLV coding (KlvError) and the header partition
// (MxfError). Each has message() with the text users see.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace pelvane::mxf {

// An operating-system error (errno) or a text of our own, such as the end of the data.
struct IoError {
    int os_error = 0;
    std::string text;

    static IoError from_errno(int err) { return IoError{err, {}}; }
    static IoError unexpected_eof() { return IoError{0, "unexpected end of file"}; }
    // "<strerror text> (os error N)", or the text of our own.
    std::string message() const;
    bool is_eof() const { return os_error == 0 && text == "unexpected end of file"; }
    friend bool operator==(const IoError&, const IoError&) = default;
};

struct KlvError {
    struct Io {
        IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct BerLengthTooLong {
        std::uint64_t octets = 0;
        friend bool operator==(const BerLengthTooLong&, const BerLengthTooLong&) = default;
    };
    struct ValueTooLong {
        std::uint64_t length = 0;
        std::uint64_t maximum = 0;
        friend bool operator==(const ValueTooLong&, const ValueTooLong&) = default;
    };
    struct UnknownLocalTag {
        std::uint16_t tag = 0;
        friend bool operator==(const UnknownLocalTag&, const UnknownLocalTag&) = default;
    };
    struct KeyTruncated {
        friend bool operator==(const KeyTruncated&, const KeyTruncated&) = default;
    };
    std::variant<Io, BerLengthTooLong, ValueTooLong, UnknownLocalTag, KeyTruncated> value;

    static KlvError io(IoError error) { return KlvError{Io{std::move(error)}}; }
    static KlvError eof() { return io(IoError::unexpected_eof()); }
    std::string message() const;
    friend bool operator==(const KlvError&, const KlvError&) = default;
};

struct MxfError {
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
    struct InvalidPartitionKey {
        friend bool operator==(const InvalidPartitionKey&, const InvalidPartitionKey&) = default;
    };
    struct Truncated {
        std::string text;
        friend bool operator==(const Truncated&, const Truncated&) = default;
    };
    std::variant<Klv, Io, NoPartitionPack, InvalidPartitionKey, Truncated> value;

    std::string message() const;
    friend bool operator==(const MxfError&, const MxfError&) = default;
};

}  // namespace pelvane::mxf
