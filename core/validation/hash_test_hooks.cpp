// The installed test seams, read once per file by the hashing threads.
#include "core/validation/hash_test_hooks.hpp"

#include <atomic>

namespace pelvane::validation {
namespace {

std::atomic<const HashTestHooks*> installed = nullptr;

}  // namespace

void set_hash_test_hooks(const HashTestHooks* hooks) {
    installed.store(hooks, std::memory_order_release);
}

const HashTestHooks* hash_test_hooks() {
    return installed.load(std::memory_order_acquire);
}

}  // namespace pelvane::validation
