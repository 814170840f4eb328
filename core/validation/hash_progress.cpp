// Progress cells of the digest phase; the lock is held only to append or copy entries.
#include "core/validation/hash_progress.hpp"

namespace pelvane::validation {

// Shared by the tracker and every handle it returns, so counts() reads them without the lock;
// by_status is indexed by the status byte.
struct HashFileHandle::Counters {
    std::atomic<std::uint64_t> by_status[4] = {};
    std::atomic<std::uint64_t> peak_hashing = 0;
};

namespace {

// Any byte above 3 reads as Pending, so a decoded status always indexes inside by_status.
HashFileStatus status_from_byte(std::uint8_t b) {
    return b > 3 ? HashFileStatus::Pending : static_cast<HashFileStatus>(b);
}

}  // namespace

void HashFileHandle::add_bytes(std::uint64_t n) const {
    cell_->bytes_done.fetch_add(n, std::memory_order_relaxed);
}

// Stored before set_status's acq_rel exchange, so whoever loads the status with acquire and sees
// Failed also sees this reason.
void HashFileHandle::fail(HashFailure why) const {
    cell_->failure.store(static_cast<std::uint8_t>(why), std::memory_order_relaxed);
    set_status(HashFileStatus::Failed);
}

// One count moves from the old status to the new one: Pending to Hashing turns by_status 1,0 into
// 0,1. Setting the same status twice returns early, so nothing is counted twice.
void HashFileHandle::set_status(HashFileStatus status) const {
    const auto next = static_cast<std::uint8_t>(status);
    const std::uint8_t previous = cell_->status.exchange(next, std::memory_order_acq_rel);
    if (previous == next) return;
    counters_->by_status[static_cast<std::uint8_t>(status_from_byte(previous))].fetch_sub(
        1, std::memory_order_relaxed);
    const std::uint64_t now =
        counters_->by_status[next].fetch_add(1, std::memory_order_relaxed) + 1;
    if (status == HashFileStatus::Hashing) {
        // A failed compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
        // least now; two files hashing lift a peak of 1 to 2.
        std::uint64_t peak = counters_->peak_hashing.load(std::memory_order_relaxed);
        while (now > peak && !counters_->peak_hashing.compare_exchange_weak(
                                 peak, now, std::memory_order_relaxed)) {
        }
    }
}

HashFileStatus HashFileHandle::status() const {
    return status_from_byte(cell_->status.load(std::memory_order_acquire));
}

std::uint64_t HashFileHandle::bytes_done() const {
    return cell_->bytes_done.load(std::memory_order_relaxed);
}

HashProgressTracker::HashProgressTracker()
    : counters_(std::make_shared<HashFileHandle::Counters>()) {}

HashFileHandle HashProgressTracker::register_file(std::string display_name, std::uint64_t total,
                                                  DigestAlgorithm algorithm) {
    auto cell = std::make_shared<HashFileHandle::Cell>();
    // Counted as Pending before the entry exists, matching the cell's zero status byte.
    counters_->by_status[0].fetch_add(1, std::memory_order_relaxed);
    {
        const std::lock_guard lock(mutex_);
        entries_.push_back(Entry{std::move(display_name), cell, total, algorithm});
    }
    return HashFileHandle(std::move(cell), counters_);
}

// Fields load separately, so an entry may pair bytes from one moment with a status from another.
std::vector<HashFileSnapshot> HashProgressTracker::snapshot() const {
    const std::lock_guard lock(mutex_);
    std::vector<HashFileSnapshot> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        const HashFileStatus status =
            status_from_byte(e.cell->status.load(std::memory_order_acquire));
        const std::uint8_t failure = e.cell->failure.load(std::memory_order_relaxed);
        out.push_back(HashFileSnapshot{
            e.name, e.cell->bytes_done.load(std::memory_order_relaxed), e.total, status,
            e.algorithm, failure > 5 ? HashFailure::None : static_cast<HashFailure>(failure)});
    }
    return out;
}

std::size_t HashProgressTracker::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

HashStatusCounts HashProgressTracker::counts() const {
    // Counters load separately, so a set_status caught between its decrement and its increment can
    // leave the sum one short.
    const auto& c = *counters_;
    return HashStatusCounts{c.by_status[0].load(), c.by_status[1].load(), c.by_status[2].load(),
                            c.by_status[3].load(), c.peak_hashing.load()};
}

}  // namespace pelvane::validation
