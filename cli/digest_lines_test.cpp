/*
 * Checks the text that hash_result_lines builds from hand-made snapshots: one line per Verified or
 * Failed entry with its algorithm or failure wording and its size, then a totals line counted over
 * every entry. The tests also cover colour codes, which go only around the status word, and file
 * names, which are escaped. No tracker or file is involved.
 */
#include "cli/digest_lines.hpp"

#include <gtest/gtest.h>

namespace pelvane::cli {
namespace {

using validation::DigestAlgorithm;
using validation::HashFailure;
using validation::HashFileSnapshot;
using validation::HashFileStatus;

// The size shown on a line comes from the second number. replaced.mxf below has 0 and 10 and
// prints 10B; 15958 shows as 16KB and 2048 as 2KB.
const std::vector<HashFileSnapshot> kMixed = {
    {"cpl.xml", 15958, 15958, HashFileStatus::Verified, DigestAlgorithm::Sha1, HashFailure::None},
    {"lost.mxf", 0, 100, HashFileStatus::Hashing, DigestAlgorithm::Sha1, HashFailure::None},
    {"audio.mxf", 3000, 3000, HashFileStatus::Verified, DigestAlgorithm::Sha256, HashFailure::None},
    {"bad.mxf", 2048, 2048, HashFileStatus::Failed, DigestAlgorithm::Sha1, HashFailure::Mismatch},
    {"pipe.mxf", 0, 0, HashFileStatus::Failed, DigestAlgorithm::Sha1, HashFailure::Unreadable},
    {"waiting.mxf", 0, 5, HashFileStatus::Pending, DigestAlgorithm::Sha1, HashFailure::None},
};

// lost.mxf (Hashing) and waiting.mxf (Pending) get no line, yet they make the denominator 6, not
// 4.
TEST(DigestLines, OneLinePerFinishedFileThenTotals) {
    EXPECT_EQ(hash_result_lines(kMixed, false),
              "  ok  cpl.xml \u2014 SHA-1 verified (16KB)\n"
              "  ok  audio.mxf \u2014 SHA-256 verified (3KB)\n"
              "  FAIL  bad.mxf \u2014 hash mismatch (2KB)\n"
              "  FAIL  pipe.mxf \u2014 could not be read (0B)\n"
              "  FAIL  2/6 verified, 2 failed\n");
    // Only the two status words gain escape codes. The totals line is the same as in the plain
    // form.
    EXPECT_EQ(hash_result_lines(kMixed, true),
              "  \x1b[32mok\x1b[0m  cpl.xml \u2014 SHA-1 verified (16KB)\n"
              "  \x1b[32mok\x1b[0m  audio.mxf \u2014 SHA-256 verified (3KB)\n"
              "  \x1b[31mFAIL\x1b[0m  bad.mxf \u2014 hash mismatch (2KB)\n"
              "  \x1b[31mFAIL\x1b[0m  pipe.mxf \u2014 could not be read (0B)\n"
              "  FAIL  2/6 verified, 2 failed\n");
}

// A file that was never hashed (0 of 10 bytes) still shows its total, 10B.
TEST(DigestLines, FileChangedWhileHashedOrSinceItsHeaderChecksIsNamedSo) {
    const HashFileSnapshot moved{
        "moved.mxf", 10, 10, HashFileStatus::Failed, DigestAlgorithm::Sha1, HashFailure::Changed};
    const HashFileSnapshot replaced{"replaced.mxf",
                                    0,
                                    10,
                                    HashFileStatus::Failed,
                                    DigestAlgorithm::Sha1,
                                    HashFailure::ChangedSinceHeaderChecks};
    EXPECT_EQ(hash_result_lines({moved, replaced}, false),
              "  FAIL  moved.mxf \u2014 changed while hashed (10B)\n"
              "  FAIL  replaced.mxf \u2014 changed since its header checks (10B)\n"
              "  FAIL  0/2 verified, 2 failed\n");
}

// An empty snapshot still gives the ok totals line, 0/0. A single verified file gives 1/1.
TEST(DigestLines, TotalsWhenNothingFailed) {
    EXPECT_EQ(hash_result_lines({}, true), "  ok  0/0 asset hashes verified\n");
    EXPECT_EQ(hash_result_lines({kMixed[0]}, false),
              "  ok  cpl.xml \u2014 SHA-1 verified (16KB)\n  ok  1/1 asset hashes verified\n");
}

// A name can hold an escape sequence, a newline and a bidi override; each must come out escaped.
TEST(DigestLines, FileNamesAreEscaped) {
    const std::vector<HashFileSnapshot> hostile = {
        {"a\x1b[2J\nb.mxf", 1, 1, HashFileStatus::Verified, DigestAlgorithm::Sha1,
         HashFailure::None},
        {"\xe2\x80\xae"
         "c.mxf",
         1, 1, HashFileStatus::Failed, DigestAlgorithm::Sha1, HashFailure::Mismatch},
    };
    EXPECT_EQ(hash_result_lines(hostile, false),
              "  ok  a\\u{1b}[2J\\u{a}b.mxf \u2014 SHA-1 verified (1B)\n"
              "  FAIL  \\u{202e}c.mxf \u2014 hash mismatch (1B)\n"
              "  FAIL  1/2 verified, 1 failed\n");
}

}  // namespace
}  // namespace pelvane::cli
