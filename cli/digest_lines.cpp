// One line per finished file, naming the algorithm used and the kind of failure; entries whose
// task never finished get none.
#include "cli/digest_lines.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/validation/format_size.hpp"
#include "xml/quote.hpp"

namespace pelvane::cli {

using validation::HashFileStatus;

namespace {

// The default branch covers Mismatch and every value not listed, None included, and all of them
// print "hash mismatch".
const char* failure_text(validation::HashFailure failure) {
    switch (failure) {
        case validation::HashFailure::Unreadable:
            return "could not be read";
        case validation::HashFailure::Changed:
            return "changed while hashed";
        case validation::HashFailure::ChangedSinceHeaderChecks:
            return "changed since its header checks";
        case validation::HashFailure::NotReadByHeaderChecks:
            return "not read by its header checks";
        default:
            return "hash mismatch";
    }
}

}  // namespace

// This makes one line for each Verified or Failed entry, then a totals line. Pending and Hashing
// entries get no line but still count in snapshot.size().
std::string hash_result_lines(const std::vector<validation::HashFileSnapshot>& snapshot,
                              bool colour) {
    std::string out;
    std::size_t verified = 0;
    std::size_t failed = 0;
    for (const validation::HashFileSnapshot& e : snapshot) {
        const std::string size = validation::format_size(e.total);
        // Names are escaped, so control or bidi characters in a file name cannot break the
        // one-line-per-file layout.
        const std::string name = xml::escape_outside_text(e.name);
        if (e.status == HashFileStatus::Verified) {
            ++verified;
            // Colour wraps only the status word, green for ok and red for FAIL. The totals line is
            // never coloured.
            out += fmt::format("  {}  {} \u2014 {} verified ({})\n",
                               colour ? "\x1b[32mok\x1b[0m" : "ok", name,
                               validation::digest_algorithm_name(e.algorithm), size);
        } else if (e.status == HashFileStatus::Failed) {
            ++failed;
            out += fmt::format("  {}  {} \u2014 {} ({})\n", colour ? "\x1b[31mFAIL\x1b[0m" : "FAIL",
                               name, failure_text(e.failure), size);
        }
    }
    // The totals line has two forms. With any failure, "6 entries, 2 verified, 2 failed" prints
    // "FAIL  2/6 verified, 2 failed"; with none, it prints "ok  N/M asset hashes verified".
    if (failed > 0) {
        out +=
            fmt::format("  FAIL  {}/{} verified, {} failed\n", verified, snapshot.size(), failed);
    } else {
        out += fmt::format("  ok  {}/{} asset hashes verified\n", verified, snapshot.size());
    }
    return out;
}

void print_hash_results(const validation::HashProgressTracker& tracker, bool colour,
                        std::FILE* out) {
    const std::string text = hash_result_lines(tracker.snapshot(), colour);
    // The text is written in one fwrite and then flushed, so these lines come out before anything
    // written to the stream later.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace pelvane::cli
