// HeaderSetBudget: the bytes of header metadata that the objects read at once may hold in memory
// beside the one object that holds the most, so that reading several objects at a time costs
// about what reading the largest alone does.
//   HeaderSetBudget budget(kHeaderSetBudget);
//   budget.reserve(held, bytes);   // waits until they fit
//   budget.release(held, bytes);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace pelvane::mxf_checks {

class HeaderSetBudget {
  public:
    explicit HeaderSetBudget(std::uint64_t capacity) : capacity_(capacity) {}
    HeaderSetBudget(const HeaderSetBudget&) = delete;
    HeaderSetBudget& operator=(const HeaderSetBudget&) = delete;

    // Takes `bytes` more for a reader that holds `held` already, waiting until what all readers
    // but the one holding the most then hold together is within the capacity. The reader holding
    // the most never waits, so readers cannot wait on each other for ever, and a reader alone
    // may hold any amount. Readers that hold nothing are served in the order they came, so that
    // small reservations that keep fitting cannot hold a large one back for ever.
    void reserve(std::uint64_t held, std::uint64_t bytes);
    // The same when it needs no waiting: false, with nothing taken, when it would wait.
    bool try_reserve(std::uint64_t held, std::uint64_t bytes);
    // Gives back `bytes` of the `held` a reader holds.
    void release(std::uint64_t held, std::uint64_t bytes);

    std::uint64_t capacity() const { return capacity_; }

  private:
    bool fits(std::uint64_t held, std::uint64_t bytes) const;
    // One holder's amount goes from `from` to `to` (0: no holder).
    void move_holder(std::uint64_t from, std::uint64_t to);

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::uint64_t capacity_;
    std::uint64_t used_ = 0;
    std::multiset<std::uint64_t> holders_;  // what each reader that holds some holds
    std::uint64_t next_turn_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace pelvane::mxf_checks
