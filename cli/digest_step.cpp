// Digest step: tracker and display first, then the phase, then the result lines and findings.
#include "cli/digest_step.hpp"

#include "cli/digest_lines.hpp"
#include "cli/progress_display.hpp"
#include "core/diagnostics/codes.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace pelvane::cli {

std::vector<diagnostics::ValidationIssue> run_digest_step(const validation::DigestPhaseInput& input,
                                                          const DigestStepOptions& options) {
    auto tracker = std::make_shared<validation::HashProgressTracker>();
    std::optional<ProgressDisplay> display;
    if (options.show_progress) display.emplace(tracker, stderr);
    const auto result =
        validation::validate_file_hashes_parallel(input, *tracker, options.concurrency);
    if (display) display->finish();
    if (options.print_result_lines) {
        std::fflush(stdout);
        print_hash_results(*tracker, options.colour);
    }

    std::vector<diagnostics::ValidationIssue> issues;
    for (const auto& error : result.errors) {
        if (error.is<validation::FileValidationError::MissingFile>()) continue;
        issues.push_back(diagnostics::ValidationIssue::make(
            diagnostics::IssueSeverity::Error, diagnostics::Category::Asset,
            diagnostics::kFileHashError, error.message()));
    }
    // Object-store assets are never hashed; saying so keeps an unverified digest from passing
    // as a verified one.
    if (result.unverified_remote_assets > 0) {
        issues.push_back(diagnostics::ValidationIssue::make(
            diagnostics::IssueSeverity::Warning, diagnostics::Category::Asset,
            "PELVANE:Digest/S3NotVerified",
            fmt::format("Digests of {} asset(s) read from S3 were not verified; use --skip-hashes "
                        "to skip digest verification",
                        result.unverified_remote_assets)));
    }
    return issues;
}

}  // namespace pelvane::cli
