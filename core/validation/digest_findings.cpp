// Digest-phase values as report findings.
#include "core/validation/digest_findings.hpp"

#include <fmt/format.h>

#include "core/diagnostics/codes.hpp"
#include "core/validation/file_validation_issue.hpp"

namespace pelvane::validation {

std::vector<diagnostics::ValidationIssue> digest_findings(const DigestPhaseResult& result,
                                                          bool skip_disk_checks) {
    using diagnostics::Category;
    using diagnostics::IssueSeverity;
    using diagnostics::ValidationIssue;
    std::vector<ValidationIssue> out;
    for (const FileValidationError& error : result.errors) {
        // The structure pass's manifest already reported missing files, unless disk checks
        // were skipped; one it did not report was there for the checks, and is gone now.
        if (const auto* missing = std::get_if<FileValidationError::MissingFile>(&error.value);
            missing != nullptr && !skip_disk_checks && !result.read_objects) {
            if (result.checks_reported.contains(missing->asset_id)) continue;
            out.push_back(
                file_validation_issue(FileValidationError{FileValidationError::ChangedDuringHash{
                    missing->asset_id, missing->path, FileValidationError::Seen::GoneAtDigest}}));
            continue;
        }
        // A file that changed under the read is no digest failure: it has a finding of its own.
        if (error.is<FileValidationError::ChangedDuringHash>()) {
            out.push_back(file_validation_issue(error));
            continue;
        }
        out.push_back(ValidationIssue::make(IssueSeverity::Error, Category::Asset,
                                            diagnostics::kFileHashError, error.message()));
    }
    if (result.unverified_remote_assets > 0) {
        out.push_back(ValidationIssue::make(
            IssueSeverity::Warning, Category::Asset, diagnostics::kDigestS3NotVerified,
            result.read_objects
                ? fmt::format("Digests of {} S3 asset(s) were not verified: the asset map gives "
                              "them no object key under the package's prefix",
                              result.unverified_remote_assets)
                : fmt::format("Digests of {} S3 object(s) were not verified: the digest check "
                              "reads local files only; use --skip-hashes to silence this warning",
                              result.unverified_remote_assets)));
    }
    return out;
}

}  // namespace pelvane::validation
