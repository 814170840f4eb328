// Message, cause and debug texts of the storage errors.
#include "core/storage/storage_error.hpp"

#include <cstring>

#include <fmt/core.h>

namespace pelvane::storage {

// Leaves text empty, so message() formats the error from the errno value through strerror_r.
IoError IoError::from_errno(int err) {
    return IoError{err, {}};
}

// An os_error of 0 marks a text-only error: message() then returns the text unchanged and debug()
// prints it as Io("...").
IoError IoError::from_text(std::string text) {
    return IoError{0, std::move(text)};
}

std::string IoError::message() const {
    if (os_error == 0) return text;
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text_of_error = strerror_r(os_error, buffer, sizeof buffer);
    // For ENOENT with glibc this gives "No such file or directory (os error 2)", the form the
    // tests expect.
    return fmt::format("{} (os error {})", text_of_error, os_error);
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string StorageError::message() const {
    struct Visitor {
        std::string operator()(const InvalidUri& e) const { return "invalid URI: " + e.text; }
        std::string operator()(const UnsupportedScheme& e) const {
            return "unsupported scheme: " + e.text;
        }
        std::string operator()(const Io& e) const { return "IO: " + e.error.message(); }
        std::string operator()(const Backend& e) const { return "backend error: " + e.text; }
    };
    return std::visit(Visitor{}, value_);
}

// Only the Io variant wraps an underlying error; the text-only variants have no cause to report.
std::optional<std::string> StorageError::source_message() const {
    if (const auto* io = std::get_if<Io>(&value_)) return io->error.message();
    return std::nullopt;
}

std::string StorageError::debug() const {
    struct Visitor {
        std::string operator()(const InvalidUri& e) const {
            return "InvalidUri(" + quoted(e.text) + ")";
        }
        std::string operator()(const UnsupportedScheme& e) const {
            return "UnsupportedScheme(" + quoted(e.text) + ")";
        }
        std::string operator()(const Io& e) const {
            // An errno error shows its code beside its full message, which repeats the code, e.g.
            // Io(Os { code: 2, message: "... (os error 2)" }).
            if (e.error.os_error != 0) {
                return fmt::format("Io(Os {{ code: {}, message: {} }})", e.error.os_error,
                                   quoted(e.error.message()));
            }
            return "Io(" + quoted(e.error.text) + ")";
        }
        std::string operator()(const Backend& e) const { return "Backend(" + quoted(e.text) + ")"; }
    };
    return std::visit(Visitor{}, value_);
}

}  // namespace pelvane::storage
