// The shared budget of header metadata: beside the reader that holds the most, the others hold at
// most the budget together; the one holding the most never waits, so readers cannot wait on each
// other, and readers that hold nothing are served in turn.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "core/mxf/header_set_budget.hpp"

namespace pelvane::mxf_checks {
namespace {

using namespace std::chrono_literals;

bool waits(std::future<void>& reservation) {
    return reservation.wait_for(100ms) == std::future_status::timeout;
}

TEST(HeaderSetBudget, BesideTheLargestHolderTheOthersHoldAtMostTheBudget) {
    HeaderSetBudget budget(10);
    const auto reserve = [&](std::uint64_t held, std::uint64_t bytes) {
        return std::async(std::launch::async,
                          [&budget, held, bytes] { budget.reserve(held, bytes); });
    };
    // A reader may hold any amount alone, and the others the budget beside it.
    budget.reserve(0, 100);
    budget.reserve(0, 6);
    budget.reserve(0, 4);
    // The reader holding 6 would take the others to 15: it waits, holding what it holds; asked
    // not to wait, it takes nothing.
    EXPECT_FALSE(budget.try_reserve(6, 5));
    auto grow = reserve(6, 5);
    EXPECT_TRUE(waits(grow));
    // The largest holder never waits, whatever the others hold.
    auto largest = reserve(100, 50);
    EXPECT_FALSE(waits(largest));
    budget.release(4, 4);
    EXPECT_TRUE(waits(grow));
    // The largest gone, the waiting reader becomes the largest itself.
    budget.release(150, 150);
    EXPECT_FALSE(waits(grow));

    // Readers that hold nothing come in turn: a small one that would fit waits behind a large
    // one that does not.
    auto large = reserve(0, 20);
    EXPECT_TRUE(waits(large));
    auto small = reserve(0, 1);
    EXPECT_TRUE(waits(small));
    EXPECT_FALSE(budget.try_reserve(0, 1));
    EXPECT_TRUE(budget.try_reserve(11, 1));
    budget.release(12, 1);
    budget.release(11, 11);
    EXPECT_FALSE(waits(large));
    EXPECT_FALSE(waits(small));
    // Giving back part of a holding keeps the rest held.
    budget.release(20, 10);
    auto beside = reserve(0, 10);
    EXPECT_TRUE(waits(beside));
    budget.release(1, 1);
    EXPECT_FALSE(waits(beside));
}

}  // namespace
}  // namespace pelvane::mxf_checks
