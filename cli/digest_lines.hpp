// The per-file digest result lines and the totals line printed on standard output after the
// digest phase, before the report of the summary, Markdown and CSV formats.
#pragma once

#include <string>
#include <vector>

#include "core/validation/hash_progress.hpp"

namespace pelvane::cli {

std::string hash_result_lines(const std::vector<validation::HashFileSnapshot>& snapshot,
                              bool colour);

// Writes the lines of a snapshot of `tracker` to standard output.
void print_hash_results(const validation::HashProgressTracker& tracker, bool colour);

}  // namespace pelvane::cli
