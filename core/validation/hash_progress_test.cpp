/*
 * Checks the tracker from one thread and then from eight. Snapshots keep registration order and
 * show what the handles wrote. The status counts and the Hashing peak stay exact when many files
 * register and change status at once.
 */
#include "core/validation/hash_progress.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelvane::validation {
namespace {

TEST(HashProgressTracker, SnapshotKeepsRegistrationOrderAndSharedCells) {
    HashProgressTracker tracker;
    const HashFileHandle a = tracker.register_file("a.xml", 10);
    const HashFileHandle b = tracker.register_file("b.mxf", 2000);
    a.set_status(HashFileStatus::Hashing);
    a.add_bytes(4);
    a.add_bytes(6);
    a.set_status(HashFileStatus::Verified);
    b.set_status(HashFileStatus::Hashing);
    // b goes straight from Hashing to Failed with no bytes added, so its entry shows 0 done.
    b.set_status(HashFileStatus::Failed);

    const auto snap = tracker.snapshot();
    ASSERT_EQ(snap.size(), 2u);
    EXPECT_EQ(snap[0].name, "a.xml");
    EXPECT_EQ(snap[0].bytes_done, 10u);
    EXPECT_EQ(snap[0].total, 10u);
    EXPECT_EQ(snap[0].status, HashFileStatus::Verified);
    EXPECT_EQ(snap[1].name, "b.mxf");
    EXPECT_EQ(snap[1].bytes_done, 0u);
    EXPECT_EQ(snap[1].status, HashFileStatus::Failed);

    const HashStatusCounts counts = tracker.counts();
    EXPECT_EQ(counts.pending, 0u);
    EXPECT_EQ(counts.hashing, 0u);
    EXPECT_EQ(counts.verified, 1u);
    EXPECT_EQ(counts.failed, 1u);
    // a left Hashing before b entered it, so at most one file was ever hashing.
    EXPECT_EQ(counts.peak_hashing, 1u);
}

TEST(HashProgressTracker, CountsStayExactUnderConcurrentUpdates) {
    HashProgressTracker tracker;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&tracker] {
            for (int i = 0; i < 500; ++i) {
                const HashFileHandle h = tracker.register_file("f", 1);
                h.set_status(HashFileStatus::Hashing);
                h.add_bytes(1);
                h.set_status(i % 2 ? HashFileStatus::Failed : HashFileStatus::Verified);
            }
        });
    }
    // Destroying the jthreads joins them, so every update is done before the counts are read.
    threads.clear();
    const HashStatusCounts counts = tracker.counts();
    EXPECT_EQ(tracker.size(), 4000u);
    EXPECT_EQ(counts.pending + counts.hashing, 0u);
    EXPECT_EQ(counts.verified, 2000u);
    EXPECT_EQ(counts.failed, 2000u);
    // Each thread keeps at most one file in Hashing at a time, so eight threads can reach a peak
    // of eight.
    EXPECT_GE(counts.peak_hashing, 1u);
    EXPECT_LE(counts.peak_hashing, 8u);
}

}  // namespace
}  // namespace pelvane::validation
