// The per-file digest result lines and the totals line printed after the digest phase: before
// the summary on standard output, and on standard error for Markdown and CSV, whose standard
// output is the report document alone.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/validation/hash_progress.hpp"

namespace pelvane::cli {

std::string hash_result_lines(const std::vector<validation::HashFileSnapshot>& snapshot,
                              bool colour);

// Writes the lines of a snapshot of `tracker` to `out`.
void print_hash_results(const validation::HashProgressTracker& tracker, bool colour,
                        std::FILE* out);

}  // namespace pelvane::cli
