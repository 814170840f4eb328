// The findings of the digest phase, which the driver adds after the severity override rules so
// that no rule can change or suppress them.
#pragma once

#include <vector>

#include "core/diagnostics/issue.hpp"
#include "core/validation/digest_phase.hpp"

namespace pelvane::validation {

// One Error "FILE-HASH-ERROR" per value with the value's own text, in result order, except for a
// file that changed while it was hashed, which keeps the finding of its own code. Missing
// files are left to the structure pass's manifest, except when disk checks were skipped: then
// nothing else reports them, and an unverified digest must not pass as verified. A missing file
// that the manifest did not report (of the result's `checks_reported`) was there for the checks
// and is gone at the digest: a finding of its own code. Object-store input adds one Warning
// saying that its digests were not verified.
std::vector<diagnostics::ValidationIssue> digest_findings(const DigestPhaseResult& result,
                                                          bool skip_disk_checks);

}  // namespace pelvane::validation
