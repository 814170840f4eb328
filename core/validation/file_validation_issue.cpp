// Findings of the file-level problems; their messages differ from the values' own texts in
// wording ("for asset", "PKL declares", "computed").
#include "core/validation/file_validation_issue.hpp"

#include <fmt/format.h>

#include "core/validation/path_display.hpp"

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::Location;
using diagnostics::St2067_2_2020;
using diagnostics::ValidationIssue;
using E = FileValidationError;

// Builds a finding from an ST 2067-2:2020 code. The ChangedDuringHash overload calls
// ValidationIssue::make directly because its code is a PelvaneCode.
ValidationIssue issue(IssueSeverity severity, const Category& category, St2067_2_2020 code,
                      std::string message) {
    return ValidationIssue::make(severity, category, code, std::move(message));
}

// Sets only the file of the location. Findings without a path keep a default Location, which the
// tests compare against an empty one.
ValidationIssue in_file(ValidationIssue finding, const std::filesystem::path& path) {
    Location location;
    location.file = path;
    return std::move(finding).with_location(std::move(location));
}

// The first seven overloads format their own text. For MissingFile, SizeMismatch, HashMismatch, Io
// and PklUnknownNamespace, that text is worded differently from message(), while NotInAssetMap and
// DuplicateAssetUuid match it. The last four wrap the variant in a FileValidationError and reuse
// message(), so their text is the same in both places.
struct ToIssue {
    ValidationIssue operator()(const E::NotInAssetMap& e) const {
        // There is no path to attach, so the finding has no location; the asset id goes into the
        // context.
        return issue(IssueSeverity::Error, Category::Reference, St2067_2_2020::UnresolvedUuid,
                     fmt::format("PKL asset {} ({}) not found in AssetMap", e.asset_id,
                                 e.original_file_name.value_or("no filename")))
            .with_context("asset_uuid", e.asset_id);
    }
    ValidationIssue operator()(const E::MissingFile& e) const {
        return in_file(issue(IssueSeverity::Error, Category::Asset, St2067_2_2020::FileNotFound,
                             fmt::format("Missing file for asset {}: {}", e.asset_id,
                                         path_display(e.path))),
                       e.path)
            .with_context("asset_uuid", e.asset_id);
    }
    ValidationIssue operator()(const E::SizeMismatch& e) const {
        // The sizes are also put in the context as decimal strings, so a reader of the finding
        // need not parse the message. For example, 100 and 101 give expected_size "100" and
        // actual_size "101".
        return in_file(issue(IssueSeverity::Error, Category::Asset, St2067_2_2020::SizeMismatch,
                             fmt::format("Size mismatch for asset {} ({}): PKL declares {} bytes, "
                                         "file is {} bytes",
                                         e.asset_id, path_display(e.path), e.expected, e.actual)),
                       e.path)
            .with_context("asset_uuid", e.asset_id)
            .with_context("expected_size", std::to_string(e.expected))
            .with_context("actual_size", std::to_string(e.actual));
    }
    ValidationIssue operator()(const E::HashMismatch& e) const {
        // Of the Asset-category findings, only this one is Critical, and it is the only finding
        // built here with a suggestion.
        return in_file(
                   issue(IssueSeverity::Critical, Category::Asset, St2067_2_2020::ChecksumMismatch,
                         fmt::format("Hash mismatch for asset {} ({}): expected {}, computed {}",
                                     e.asset_id, path_display(e.path), e.expected, e.computed)),
                   e.path)
            .with_context("asset_uuid", e.asset_id)
            .with_suggestion("Re-deliver the asset or re-generate the PKL hash");
    }
    ValidationIssue operator()(const E::Io& e) const {
        return in_file(issue(IssueSeverity::Error, Category::Asset, St2067_2_2020::IoError,
                             fmt::format("IO error reading asset {} ({}): {}", e.asset_id,
                                         path_display(e.path), e.message)),
                       e.path)
            .with_context("asset_uuid", e.asset_id);
    }
    ValidationIssue operator()(const E::DuplicateAssetUuid& e) const {
        return issue(IssueSeverity::Error, Category::Reference, St2067_2_2020::DuplicateUuid,
                     fmt::format("Duplicate asset UUID {} in PKL {}", e.asset_id, e.pkl_id))
            .with_context("asset_uuid", e.asset_id)
            .with_context("pkl_id", e.pkl_id);
    }
    ValidationIssue operator()(const E::PklUnknownNamespace& e) const {
        // The message quotes the namespace and uses an em dash (U+2014), which the test expects
        // byte for byte.
        return issue(IssueSeverity::Error, Category::Structure, St2067_2_2020::PklUnknownNamespace,
                     fmt::format("PKL {} carries unrecognised namespace '{}' \u2014 not in the "
                                 "published SMPTE PKL namespace set",
                                 e.pkl_id, e.namespace_uri))
            .with_context("pkl_id", e.pkl_id)
            .with_context("namespace", e.namespace_uri);
    }
    ValidationIssue operator()(const E::AssetMapUnknownNamespace& e) const {
        return issue(IssueSeverity::Error, Category::Structure,
                     St2067_2_2020::AssetMapUnknownNamespace, FileValidationError{e}.message())
            .with_context("namespace", e.namespace_uri);
    }
    ValidationIssue operator()(const E::NoPackingList& e) const {
        return issue(IssueSeverity::Critical, Category::Structure,
                     St2067_2_2020::AssetMapHasNoPackingList, FileValidationError{e}.message());
    }
    ValidationIssue operator()(const E::PklNotDeclared& e) const {
        return issue(IssueSeverity::Error, Category::Reference, St2067_2_2020::PklIdNotInAssetMap,
                     FileValidationError{e}.message())
            .with_context("pkl_id", e.pkl_id);
    }
    ValidationIssue operator()(const E::ChangedDuringHash& e) const {
        // The code comes from PelvaneCode rather than the ST 2067-2:2020 set, yet the finding
        // still carries the file and the asset id.
        return in_file(ValidationIssue::make(IssueSeverity::Error, Category::Asset,
                                             diagnostics::PelvaneCode::FileChangedDuringHash,
                                             FileValidationError{e}.message()),
                       e.path)
            .with_context("asset_uuid", e.asset_id);
    }
};

}  // namespace

// std::visit picks the ToIssue overload that matches the alternative held by the error.
ValidationIssue file_validation_issue(const FileValidationError& error) {
    return std::visit(ToIssue{}, error.value);
}

}  // namespace pelvane::validation
