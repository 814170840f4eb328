// Test helper: makes one chosen allocation of the calling thread fail, so that a test can see how
// code behaves when memory runs out at each of its allocations in turn. Only that one fails, as
// when one large request finds no room while smaller ones still do; or, on request, every one
// after it too, as when memory is gone, so that an allocation made while unwinding (in a
// destructor, say) fails as well. It replaces the global operator new; include it in exactly
// one source file of a test executable.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>

namespace pelvane::testing {

// Allocations left before the one that fails; empty while no failure is armed.
inline thread_local std::optional<std::size_t> allocations_before_failure;
// Whether the allocations after the failing one fail too, and whether that one has come.
inline thread_local bool keep_failing = false;
inline thread_local bool memory_gone = false;

// Arms the failure for its lifetime: the first `succeeding` allocations of this thread succeed,
// the next one throws std::bad_alloc, and the rest succeed again (Then::Succeed) or throw as well
// until the failure is disarmed (Then::Fail).
class AllocationFailure {
  public:
    enum class Then { Succeed, Fail };

    explicit AllocationFailure(std::size_t succeeding, Then then = Then::Succeed) {
        allocations_before_failure = succeeding;
        keep_failing = then == Then::Fail;
    }
    ~AllocationFailure() {
        allocations_before_failure.reset();
        keep_failing = false;
        memory_gone = false;
    }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

}  // namespace pelvane::testing

void* operator new(std::size_t size) {
    if (pelvane::testing::memory_gone) throw std::bad_alloc();
    auto& left = pelvane::testing::allocations_before_failure;
    if (left) {
        if (*left == 0) {
            left.reset();
            pelvane::testing::memory_gone = pelvane::testing::keep_failing;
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
