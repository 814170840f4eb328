// The installed seams between the passes.
#include "core/validation/pass_test_hooks.hpp"

#include <atomic>

namespace pelvane::validation {
namespace {

std::atomic<const PassTestHooks*> installed_pass_hooks = nullptr;

}  // namespace

void set_pass_test_hooks(const PassTestHooks* hooks) {
    installed_pass_hooks.store(hooks, std::memory_order_release);
}

const PassTestHooks* pass_test_hooks() {
    return installed_pass_hooks.load(std::memory_order_acquire);
}

}  // namespace pelvane::validation
