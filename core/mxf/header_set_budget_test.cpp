// The shared budget of header metadata: a reader holding nothing waits for room; one holding
// some is refused at once instead, so no two readers wait on each other.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "core/mxf/header_set_budget.hpp"

namespace pelvane::mxf_checks {
namespace {

using namespace std::chrono_literals;

TEST(HeaderSetBudget, AReaderWaitsOnlyWhileItHoldsNothing) {
    HeaderSetBudget budget(10);
    ASSERT_TRUE(budget.reserve(0, 6));
    // A holder that finds no room is refused at once; one that fits goes on.
    EXPECT_FALSE(budget.reserve(6, 5));
    EXPECT_TRUE(budget.reserve(6, 4));
    // More than the whole budget never fits, so nobody waits for it.
    EXPECT_FALSE(budget.reserve(0, 11));

    // A reader holding nothing waits until the others have given back enough.
    auto waiting = std::async(std::launch::async, [&] { return budget.reserve(0, 8); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    budget.release(4);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    budget.release(6);
    EXPECT_TRUE(waiting.get());
    // It now holds 8 of 10.
    EXPECT_FALSE(budget.reserve(8, 3));
    EXPECT_TRUE(budget.reserve(8, 2));
}

}  // namespace
}  // namespace pelvane::mxf_checks
