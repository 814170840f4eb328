// Own texts of the file-level problems.
#include "core/validation/file_validation_error.hpp"

#include <fmt/format.h>

#include "core/validation/path_display.hpp"

namespace pelvane::validation {
namespace {

// Has one overload per alternative of FileValidationError::Value. std::visit needs every
// alternative callable, so adding a variant without an overload here fails to compile.
struct MessageText {
    std::string operator()(const FileValidationError::NotInAssetMap& e) const {
        // When no original file name was recorded, value_or puts "(no filename)" in its place.
        return fmt::format("PKL asset {} ({}) not found in AssetMap", e.asset_id,
                           e.original_file_name.value_or("no filename"));
    }
    std::string operator()(const FileValidationError::MissingFile& e) const {
        // Paths go through path_display. The tests expect a byte that is not valid UTF-8 to come
        // out as the replacement character.
        return fmt::format("Missing file for {}: {}", e.asset_id, path_display(e.path));
    }
    std::string operator()(const FileValidationError::SizeMismatch& e) const {
        // expected and actual are unsigned 64-bit counts printed in decimal. For example, 10 and
        // 11 give "expected 10 bytes, found 11".
        return fmt::format("Size mismatch for {} ({}): expected {} bytes, found {}", e.asset_id,
                           path_display(e.path), e.expected, e.actual);
    }
    std::string operator()(const FileValidationError::HashMismatch& e) const {
        return fmt::format("Hash mismatch for {} ({}): expected {}, got {}", e.asset_id,
                           path_display(e.path), e.expected, e.computed);
    }
    std::string operator()(const FileValidationError::Io& e) const {
        return fmt::format("IO error reading {} ({}): {}", e.asset_id, path_display(e.path),
                           e.message);
    }
    std::string operator()(const FileValidationError::DuplicateAssetUuid& e) const {
        return fmt::format("Duplicate asset UUID {} in PKL {}", e.asset_id, e.pkl_id);
    }
    std::string operator()(const FileValidationError::PklUnknownNamespace& e) const {
        return fmt::format("PKL {} carries an unrecognised namespace URI: {}", e.pkl_id,
                           e.namespace_uri);
    }
    std::string operator()(const FileValidationError::AssetMapUnknownNamespace& e) const {
        // An empty URI, which means the asset map declared no namespace, prints as "(none)"
        // instead of nothing.
        return fmt::format("ASSETMAP carries an unrecognised namespace URI: {}",
                           e.namespace_uri.empty() ? "(none)" : e.namespace_uri);
    }
    std::string operator()(const FileValidationError::NoPackingList&) const {
        return "AssetMap declares no PKL (no asset has <PackingList>true</PackingList>)";
    }
    std::string operator()(const FileValidationError::PklNotDeclared& e) const {
        return fmt::format("PKL document {} is not declared as a PackingList asset in the AssetMap",
                           e.pkl_id);
    }
    std::string operator()(const FileValidationError::ChangedDuringHash& e) const {
        using Seen = FileValidationError::Seen;
        // The switch has no default, so a compiler can warn about an enumerator left out.
        // WhileDigested breaks out to the text after the switch.
        switch (e.seen) {
            case Seen::WhileDocumentRead:
                return fmt::format(
                    "'{}' changed while it was read; verify it again when nothing writes to the "
                    "package",
                    path_display(e.path));
            case Seen::HeaderUnread:
                return fmt::format(
                    "'{}' could not be read by its header checks; it is not verified",
                    path_display(e.path));
            case Seen::GoneAtDigest:
                return fmt::format(
                    "'{}' was present for the package's checks and is missing at its digest; "
                    "verify it again when nothing writes to the package",
                    path_display(e.path));
            case Seen::SinceHeaderChecks:
                return fmt::format(
                    "'{}' changed between its header checks and its digest; verify it again when "
                    "nothing writes to the package",
                    path_display(e.path));
            case Seen::WhileDigested:
                break;
        }
        // Reached for WhileDigested and for any value that matches none of the cases above.
        return fmt::format(
            "'{}' changed while its digest was computed; verify it again when nothing writes to "
            "the package",
            path_display(e.path));
    }
};

// Returns a pointer into the alternative held by the error, so it is valid only while that error
// lives and its value is unchanged. The four PKL- and asset-map-level variants give null.
struct AssetIdOf {
    const std::string* operator()(const FileValidationError::NotInAssetMap& e) const {
        return &e.asset_id;
    }
    const std::string* operator()(const FileValidationError::MissingFile& e) const {
        return &e.asset_id;
    }
    const std::string* operator()(const FileValidationError::SizeMismatch& e) const {
        return &e.asset_id;
    }
    const std::string* operator()(const FileValidationError::HashMismatch& e) const {
        return &e.asset_id;
    }
    const std::string* operator()(const FileValidationError::Io& e) const { return &e.asset_id; }
    const std::string* operator()(const FileValidationError::DuplicateAssetUuid& e) const {
        return &e.asset_id;
    }
    const std::string* operator()(const FileValidationError::PklUnknownNamespace&) const {
        return nullptr;
    }
    const std::string* operator()(const FileValidationError::AssetMapUnknownNamespace&) const {
        return nullptr;
    }
    const std::string* operator()(const FileValidationError::NoPackingList&) const {
        return nullptr;
    }
    const std::string* operator()(const FileValidationError::PklNotDeclared&) const {
        return nullptr;
    }
    const std::string* operator()(const FileValidationError::ChangedDuringHash& e) const {
        return &e.asset_id;
    }
};

}  // namespace

// std::visit picks the MessageText overload that matches the alternative currently held.
std::string FileValidationError::message() const {
    return std::visit(MessageText{}, value);
}

// Null for the variants that carry no asset id; otherwise the pointer refers into this object's
// value.
const std::string* FileValidationError::asset_id() const {
    return std::visit(AssetIdOf{}, value);
}

}  // namespace pelvane::validation
