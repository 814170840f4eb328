// Test helper: makes one chosen allocation of the calling thread fail, so that a test can see how
// code behaves when memory runs out at each of its allocations in turn. Only that one fails, as
// when one large request finds no room while smaller ones still do. It
// replaces the global operator new; include it in exactly one source file of a test executable.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>

namespace pelvane::testing {

// Allocations left before the one that fails; empty while no failure is armed.
inline thread_local std::optional<std::size_t> allocations_before_failure;

// Arms the failure for its lifetime: the first `succeeding` allocations of this thread succeed,
// the next one throws std::bad_alloc, and the rest succeed again.
class AllocationFailure {
  public:
    explicit AllocationFailure(std::size_t succeeding) { allocations_before_failure = succeeding; }
    ~AllocationFailure() { allocations_before_failure.reset(); }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

}  // namespace pelvane::testing

void* operator new(std::size_t size) {
    auto& left = pelvane::testing::allocations_before_failure;
    if (left) {
        if (*left == 0) {
            left.reset();
            throw std::bad_alloc();
        }
        --*left;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}

// Allocated with malloc above, so freed with free; GCC cannot see that pairing through inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

#pragma GCC diagnostic pop
