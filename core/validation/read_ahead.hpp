// Reading a file ahead of its digest: a thread of its own fills a small ring of buffers in file
// order while the hashing thread digests the buffers already filled, so the hashing core never
// waits on a copy out of the page cache that could overlap its work.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <semaphore>
#include <thread>

namespace pelvane::validation {

using ReadFunction = ssize_t (*)(int fd, void* buffer, std::size_t count);

// The read buffers of one hashing thread, page-aligned and reused from file to file. Pages
// never filled are never touched, so a thread that hashes only small files stays small.
class ReadRing {
  public:
    // Small enough that a buffer is still in the caches when it is hashed, also with eight
    // files at once; larger buffers left the digest waiting on memory.
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kSlotSize = std::size_t{1} << 20;

    // Throws std::bad_alloc when the buffers cannot be had.
    ReadRing();
    std::byte* slot(std::size_t i) const { return memory_.get() + (i % kSlots) * kSlotSize; }

  private:
    std::unique_ptr<std::byte, void (*)(std::byte*)> memory_;
};

// What one fill of a buffer got: `length` bytes, then possibly the end of the file or a failed
// read, whose bytes read before it are kept.
struct Filled {
    std::size_t length = 0;
    bool end = false;  // a read returned 0
    int error = 0;     // errno of the failed read, else 0
};

// Reads into `buffer` until it is full, the file ends or a read fails; EINTR is retried.
Filled fill_buffer(int fd, std::byte* buffer, std::size_t capacity, ReadFunction read);

struct FilledBuffer {
    const std::byte* bytes = nullptr;
    Filled filled;
};

class ReadAhead {
  public:
    // Starts the reader on `fd` from its current offset. Throws std::system_error when the
    // thread cannot start (`cannot_start` makes it so, for tests).
    ReadAhead(int fd, const ReadRing& ring, ReadFunction read, bool cannot_start = false);
    // Stops the reader at its next buffer and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next buffer in file order, once filled; it stays the caller's until the next call.
    // After a buffer that ends the file or carries an error there is none.
    FilledBuffer next();

  private:
    void run();

    const int fd_;
    const ReadRing& ring_;
    const ReadFunction read_;
    Filled slots_[ReadRing::kSlots];
    std::counting_semaphore<> free_{ReadRing::kSlots};
    std::counting_semaphore<> filled_{0};
    std::atomic<bool> stop_ = false;
    static constexpr std::ptrdiff_t kReturnBatch = ReadRing::kSlots / 2;
    std::size_t taken_ = 0;    // buffers handed to the caller
    std::ptrdiff_t done_ = 0;  // buffers the caller is done with, not yet given back
    std::jthread reader_;      // last: started once everything it uses exists
};

}  // namespace pelvane::validation
