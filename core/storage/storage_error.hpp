// Errors of the storage layer: the system I/O error and the four StorageError variants.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace pelvane::storage {

// A system I/O error: an errno value, or a plain text for errors built from a message.
struct IoError {
    int os_error = 0;  // 0 when the error carries only `text`
    std::string text;

    static IoError from_errno(int err);
    static IoError from_text(std::string text);
    std::string message() const;
};

class StorageError {
  public:
    struct InvalidUri {
        std::string text;
    };
    struct UnsupportedScheme {
        std::string text;
    };
    struct Io {
        IoError error;
    };
    struct Backend {
        std::string text;
    };
    using Value = std::variant<InvalidUri, UnsupportedScheme, Io, Backend>;

    StorageError(Value value) : value_(std::move(value)) {}
    static StorageError invalid_uri(std::string text) { return {InvalidUri{std::move(text)}}; }
    static StorageError unsupported_scheme(std::string text) {
        return {UnsupportedScheme{std::move(text)}};
    }
    static StorageError io(IoError error) { return {Io{std::move(error)}}; }
    static StorageError backend(std::string text) { return {Backend{std::move(text)}}; }

    const Value& value() const { return value_; }
    std::string message() const;
    // The wrapped I/O error's message for `Io`; nothing for the other variants.
    std::optional<std::string> source_message() const;
    std::string debug() const;

  private:
    Value value_;
};

}  // namespace pelvane::storage
