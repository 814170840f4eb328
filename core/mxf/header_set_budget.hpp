// HeaderSetBudget: the bytes of header metadata that the objects read at once may hold in memory
// together, so that reading several objects at a time costs no more than reading one.
//   HeaderSetBudget budget(kHeaderSetBudget);
//   if (!budget.reserve(held, bytes)) { ... read this object again alone ... }
//   budget.release(bytes);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelvane::mxf_checks {

class HeaderSetBudget {
  public:
    explicit HeaderSetBudget(std::uint64_t capacity) : capacity_(capacity) {}
    HeaderSetBudget(const HeaderSetBudget&) = delete;
    HeaderSetBudget& operator=(const HeaderSetBudget&) = delete;

    // Takes `bytes` more for a reader that holds `held` already. A reader that holds nothing
    // waits, in turn, until they fit. One that holds some never waits, since two such readers
    // could wait on each other: false when they do not fit now, and the reader is to give back
    // what it holds and be read again alone. False too for more than the whole budget.
    bool reserve(std::uint64_t held, std::uint64_t bytes);
    void release(std::uint64_t bytes);

    std::uint64_t capacity() const { return capacity_; }

  private:
    bool fits(std::uint64_t bytes) const { return bytes <= capacity_ - used_; }

    std::mutex mutex_;
    std::condition_variable freed_;
    const std::uint64_t capacity_;
    std::uint64_t used_ = 0;
    // Waiting readers are served in the order they came, so that small reservations that keep
    // fitting cannot hold a large one back for ever.
    std::uint64_t next_turn_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace pelvane::mxf_checks
