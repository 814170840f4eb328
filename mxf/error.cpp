// Message texts of the MXF reading errors.
#include "mxf/error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace pelvane::mxf {

// A zero os_error means the error carries its own text. Otherwise the platform description is
// followed by the number, for example "No such file or directory (os error 2)".
std::string IoError::message() const {
    if (os_error == 0) return text;
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* description = strerror_r(os_error, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", description, os_error);
}

// One message per alternative of the variant. An Io error nests the IoError text after "I/O error:
// ".
std::string KlvError::message() const {
    struct Visitor {
        std::string operator()(const Io& e) const { return "I/O error: " + e.error.message(); }
        std::string operator()(const BerLengthTooLong& e) const {
            return fmt::format("BER long-form length uses {} octets; maximum is 8", e.octets);
        }
        std::string operator()(const ValueTooLong& e) const {
            return fmt::format("value length {} bytes exceeds configured maximum {}", e.length,
                               e.maximum);
        }
        std::string operator()(const UnknownLocalTag& e) const {
            return fmt::format("unknown local tag 0x{:04X}", e.tag);
        }
        std::string operator()(const KeyTruncated&) const {
            return "unexpected end of stream reading KLV key";
        }
    };
    return std::visit(Visitor{}, value);
}

// KLV and I/O errors wrap the inner message under their own prefix. The run-in message states the
// 65536-byte search window as fixed text.
std::string MxfError::message() const {
    struct Visitor {
        std::string operator()(const Klv& e) const { return "KLV error: " + e.error.message(); }
        std::string operator()(const Io& e) const { return "I/O error: " + e.error.message(); }
        std::string operator()(const NoPartitionPack&) const {
            return "no partition pack found within run-in (first 65536 bytes)";
        }
        std::string operator()(const InvalidPartitionKey&) const {
            return "invalid or unexpected partition pack key";
        }
        std::string operator()(const Truncated& e) const { return "truncated MXF: " + e.text; }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace pelvane::mxf
