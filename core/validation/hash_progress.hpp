// Shared progress of the digest phase: per-file entries behind a mutex, with lock-free byte
// counters and statuses (one reference-counted cell per file) that the digest tasks update and
// the progress display reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/validation/digest_algorithm.hpp"

namespace pelvane::validation {

enum class HashFileStatus : std::uint8_t { Pending = 0, Hashing = 1, Verified = 2, Failed = 3 };

// Why a Failed file failed, so the result lines need not call an unreadable file a mismatch.
enum class HashFailure : std::uint8_t {
    None = 0,
    Mismatch = 1,
    Unreadable = 2,
    Changed = 3,
    ChangedSinceHeaderChecks = 4,
    NotReadByHeaderChecks = 5,
};

struct HashFileSnapshot {
    std::string name;
    std::uint64_t bytes_done = 0;
    std::uint64_t total = 0;
    HashFileStatus status = HashFileStatus::Pending;
    DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    HashFailure failure = HashFailure::None;
};

// Counts of files by status, kept beside the entries so that totals need no walk.
struct HashStatusCounts {
    std::uint64_t pending = 0;
    std::uint64_t hashing = 0;
    std::uint64_t verified = 0;
    std::uint64_t failed = 0;
    std::uint64_t peak_hashing = 0;  // most files in Hashing at one time
};

class HashProgressTracker;

// One file's cells, shared by its tracker entry and the task and job that update it.
class HashFileHandle {
  public:
    void add_bytes(std::uint64_t n) const;
    // Moves the status forward; the tracker's counts follow.
    void set_status(HashFileStatus status) const;
    // Records why the file failed, then sets Failed.
    void fail(HashFailure why) const;
    HashFileStatus status() const;
    std::uint64_t bytes_done() const;

  private:
    friend class HashProgressTracker;
    struct Counters;
    struct Cell {
        std::atomic<std::uint64_t> bytes_done = 0;
        std::atomic<std::uint8_t> status = 0;
        std::atomic<std::uint8_t> failure = 0;
    };
    HashFileHandle(std::shared_ptr<Cell> cell, std::shared_ptr<Counters> counters)
        : cell_(std::move(cell)), counters_(std::move(counters)) {}
    std::shared_ptr<Cell> cell_;
    std::shared_ptr<Counters> counters_;
};

class HashProgressTracker {
  public:
    HashProgressTracker();

    // Appends an entry (Pending, 0 bytes done) and returns its shared cells.
    HashFileHandle register_file(std::string display_name, std::uint64_t total,
                                 DigestAlgorithm algorithm = DigestAlgorithm::Sha1);

    // Every entry in registration order; a status byte above 3 reads as Pending.
    std::vector<HashFileSnapshot> snapshot() const;
    std::size_t size() const;
    HashStatusCounts counts() const;

  private:
    struct Entry {
        std::string name;
        std::shared_ptr<HashFileHandle::Cell> cell;
        std::uint64_t total = 0;
        DigestAlgorithm algorithm = DigestAlgorithm::Sha1;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::shared_ptr<HashFileHandle::Counters> counters_;
};

}  // namespace pelvane::validation
