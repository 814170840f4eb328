// Problems found by the packing-list checks, the file manifest and the digest phase, as values;
// they become findings only where they are reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace pelvane::validation {

// Asset and PKL ids are held as their lower-case hyphenated UUID text.
struct FileValidationError {
    struct NotInAssetMap {
        std::string asset_id;
        std::optional<std::string> original_file_name;
    };
    struct MissingFile {
        std::string asset_id;
        std::filesystem::path path;
    };
    struct SizeMismatch {
        std::string asset_id;
        std::filesystem::path path;
        std::uint64_t expected = 0;
        std::uint64_t actual = 0;
    };
    struct HashMismatch {
        std::string asset_id;
        std::filesystem::path path;
        std::string expected;  // Base64
        std::string computed;  // Base64
    };
    struct Io {
        std::string asset_id;
        std::filesystem::path path;
        std::string message;
    };
    struct DuplicateAssetUuid {
        std::string asset_id;
        std::string pkl_id;
    };
    struct PklUnknownNamespace {
        std::string pkl_id;
        std::string namespace_uri;
    };
    // The asset map's root namespace is none of the known ones; empty when it declares none.
    struct AssetMapUnknownNamespace {
        std::string namespace_uri;
    };
    struct NoPackingList {};
    struct PklNotDeclared {
        std::string pkl_id;
    };
    // How the bytes checked and the bytes digested parted: the file's size or times moved while
    // its digest read it, or its path named another file after; the file or object the digest
    // opened is not the version the MXF header checks read; a document moved under the read its
    // checks and its digest share; a track file its header checks could not read; a file gone
    // between the checks and the digest.
    enum class Seen : std::uint8_t {
        WhileDigested,
        SinceHeaderChecks,
        WhileDocumentRead,
        HeaderUnread,
        GoneAtDigest
    };
    struct ChangedDuringHash {
        std::string asset_id;
        std::filesystem::path path;
        Seen seen = Seen::WhileDigested;
    };

    using Value = std::variant<NotInAssetMap, MissingFile, SizeMismatch, HashMismatch, Io,
                               DuplicateAssetUuid, PklUnknownNamespace, AssetMapUnknownNamespace,
                               NoPackingList, PklNotDeclared, ChangedDuringHash>;
    Value value;

    // The value's own text, as the digest phase reports it.
    std::string message() const;
    // The asset named by the value, for the variants that name one.
    const std::string* asset_id() const;

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
};

}  // namespace pelvane::validation
