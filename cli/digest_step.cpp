// Digest step: tracker and display first, then the phase, then the result lines and findings.
#include "cli/digest_step.hpp"

#include "cli/digest_lines.hpp"
#include "cli/progress_display.hpp"
#include "core/validation/digest_findings.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace pelvane::cli {

std::vector<diagnostics::ValidationIssue> run_digest_step(const validation::DigestPhaseInput& input,
                                                          const DigestStepOptions& options) {
    auto tracker = std::make_shared<validation::HashProgressTracker>();
    std::optional<ProgressDisplay> display;
    // Frames redrawn in place are for a terminal: written to a file or pipe they would only pile
    // up, one block every 80 ms.
    if (options.show_progress && ::isatty(::fileno(stderr)) == 1) display.emplace(tracker, stderr);
    const auto result =
        validation::validate_file_hashes_parallel(input, *tracker, options.concurrency);
    if (display) display->finish();
    if (options.result_lines != nullptr) {
        std::fflush(stdout);
        print_hash_results(*tracker, options.colour, options.result_lines);
    }

    return validation::digest_findings(result, options.skip_disk_checks);
}

}  // namespace pelvane::cli
