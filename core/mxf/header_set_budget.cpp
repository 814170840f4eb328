// Reservations against the shared budget of header metadata bytes.
#include "core/mxf/header_set_budget.hpp"

namespace pelvane::mxf_checks {

bool HeaderSetBudget::reserve(std::uint64_t held, std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    if (bytes > capacity_) return false;
    if (held > 0) {
        if (!fits(bytes)) return false;
        used_ += bytes;
        return true;
    }
    const std::uint64_t turn = next_turn_++;
    freed_.wait(lock, [&] { return turn == serving_ && fits(bytes); });
    ++serving_;
    used_ += bytes;
    // The next in turn may fit beside this one.
    freed_.notify_all();
    return true;
}

void HeaderSetBudget::release(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

}  // namespace pelvane::mxf_checks
