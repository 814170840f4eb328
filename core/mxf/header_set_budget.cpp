// Reservations against the shared budget of header metadata bytes.
#include "core/mxf/header_set_budget.hpp"

#include <algorithm>

namespace pelvane::mxf_checks {

bool HeaderSetBudget::fits(std::uint64_t held, std::uint64_t bytes) const {
    // The largest holder after the reservation: this reader, or the largest of the others
    // (the largest holder, unless that is this reader's own entry).
    std::uint64_t largest_other = 0;
    if (!holders_.empty()) {
        auto top = std::prev(holders_.end());
        if (held > 0 && *top == held) {
            largest_other = top == holders_.begin() ? 0 : *std::prev(top);
            // Another holder with the same amount is as large.
            if (holders_.count(held) > 1) largest_other = held;
        } else {
            largest_other = *top;
        }
    }
    const std::uint64_t after = used_ + bytes;
    const std::uint64_t largest = std::max(largest_other, held + bytes);
    return after - largest <= capacity_;
}

void HeaderSetBudget::move_holder(std::uint64_t from, std::uint64_t to) {
    if (from > 0) {
        if (auto it = holders_.find(from); it != holders_.end()) holders_.erase(it);
    }
    if (to > 0) holders_.insert(to);
}

void HeaderSetBudget::reserve(std::uint64_t held, std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    if (held > 0) {
        changed_.wait(lock, [&] { return fits(held, bytes); });
    } else {
        const std::uint64_t turn = next_turn_++;
        changed_.wait(lock, [&] { return turn == serving_ && fits(0, bytes); });
        ++serving_;
    }
    used_ += bytes;
    move_holder(held, held + bytes);
    // More held never makes room for another, but the next in turn may now go. (A reader that
    // keeps growing would otherwise wake every waiting one at each step, to no end.)
    if (held == 0) changed_.notify_all();
}

bool HeaderSetBudget::try_reserve(std::uint64_t held, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    // A reader that holds nothing goes before none in turn.
    if (held == 0 && next_turn_ != serving_) return false;
    if (!fits(held, bytes)) return false;
    if (held == 0) {
        ++next_turn_;
        ++serving_;
    }
    used_ += bytes;
    move_holder(held, held + bytes);
    return true;
}

void HeaderSetBudget::release(std::uint64_t held, std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        bytes = std::min(bytes, held);
        used_ -= bytes;
        move_holder(held, held - bytes);
    }
    changed_.notify_all();
}

}  // namespace pelvane::mxf_checks
