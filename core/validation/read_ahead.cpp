// The read-ahead ring: two semaphores count the free and the filled buffers, so the reader and
// the hashing thread hand buffers over without a lock, and each waits only when the other is
// a whole ring behind.
#include "core/validation/read_ahead.hpp"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>

namespace pelvane::validation {
namespace {

void free_ring(std::byte* p) {
    std::free(p);
}

std::byte* allocate_ring() {
    // Page alignment keeps the kernel's copy-out on whole pages.
    void* p = std::aligned_alloc(4096, ReadRing::kSlots * ReadRing::kSlotSize);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(p);
}

}  // namespace

ReadRing::ReadRing() : memory_(allocate_ring(), free_ring) {}

Filled fill_buffer(int fd, std::byte* buffer, std::size_t capacity, ReadFunction read) {
    Filled out;
    while (out.length < capacity) {
        const ssize_t n = read(fd, buffer + out.length, capacity - out.length);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            return out;
        }
        if (n == 0) {
            out.end = true;
            return out;
        }
        out.length += static_cast<std::size_t>(n);
    }
    return out;
}

ReadAhead::ReadAhead(int fd, const ReadRing& ring, ReadFunction read, bool cannot_start)
    : fd_(fd), ring_(ring), read_(read) {
    if (cannot_start)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    reader_ = std::jthread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    stop_.store(true, std::memory_order_relaxed);
    free_.release();  // wakes a reader waiting for a free buffer
    reader_.join();
}

FilledBuffer ReadAhead::next() {
    // The buffer handed out last is done with. Buffers go back to the reader half a ring at a
    // time, so that it wakes once per half ring rather than once per buffer.
    if (taken_ > 0 && ++done_ == kReturnBatch) {
        free_.release(kReturnBatch);
        done_ = 0;
    }
    filled_.acquire();
    const std::size_t i = taken_++;
    return FilledBuffer{ring_.slot(i), slots_[i % ReadRing::kSlots]};
}

void ReadAhead::run() {
    for (std::size_t i = 0;; ++i) {
        free_.acquire();
        if (stop_.load(std::memory_order_relaxed)) return;
        Filled& slot = slots_[i % ReadRing::kSlots];
        slot = fill_buffer(fd_, ring_.slot(i), ReadRing::kSlotSize, read_);
        const bool last = slot.end || slot.error != 0;
        filled_.release();
        if (last) return;
    }
}

}  // namespace pelvane::validation
