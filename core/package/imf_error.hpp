// The package loader's error, with its variants and their message texts.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/package/error_chain.hpp"
#include "core/storage/storage_error.hpp"

namespace pelvane::package {

class ImfError {
  public:
    struct Io {
        storage::IoError error;
    };
    // The reader errors are carried as their message and debug texts, so this type does not
    // depend on the document readers' modules.
    struct AssetMapParse {
        std::string message;
        std::string debug;
    };
    struct CplParse {
        std::string message;
        std::string debug;
    };
    struct Uuid {
        std::string text;
    };
    struct MissingFile {
        std::string text;
    };
    struct InvalidStructure {
        std::string text;
    };
    // A required file that is there but could not be read, with the reason the collection gave.
    struct UnreadableFile {
        std::string name;
        std::string reason;
    };
    using Value = std::variant<Io, AssetMapParse, CplParse, Uuid, MissingFile, InvalidStructure,
                               UnreadableFile>;

    ImfError(Value value) : value_(std::move(value)) {}
    static ImfError io(storage::IoError error) { return {Io{std::move(error)}}; }
    static ImfError missing_file(std::string text) { return {MissingFile{std::move(text)}}; }
    static ImfError unreadable_file(std::string name, std::string reason) {
        return {UnreadableFile{std::move(name), std::move(reason)}};
    }

    const Value& value() const { return value_; }
    std::string message() const;
    // The cause's message: the I/O error or the reader error; nothing for the text variants.
    std::optional<std::string> source_message() const;
    std::string debug() const;
    ErrorChain to_chain() const;

  private:
    Value value_;
};

}  // namespace pelvane::package
