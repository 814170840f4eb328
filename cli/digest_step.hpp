// The driver's digest step: the digest phase with its progress display and result lines, and
// the findings it produces, which the driver adds after the severity override rules.
#pragma once

#include "core/diagnostics/issue.hpp"
#include "core/validation/digest_phase.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace pelvane::cli {

struct DigestStepOptions {
    std::uint64_t concurrency = 8;
    bool show_progress = false;         // the live block on standard error
    std::FILE* result_lines = nullptr;  // where the per-file lines go; none when null
    bool colour = false;
    bool skip_disk_checks = false;  // missing files are then reported here
};

std::vector<diagnostics::ValidationIssue> run_digest_step(const validation::DigestPhaseInput& input,
                                                          const DigestStepOptions& options);

}  // namespace pelvane::cli
