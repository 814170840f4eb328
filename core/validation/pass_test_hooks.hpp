// Seams between the checks of a package that only tests set: a call just before the MXF header
// checks open the track files, and one as the digest phase starts, so that a test can change
// the package where a writer could. Unset, each costs one pointer load per run.
#pragma once

#include <functional>

namespace pelvane::validation {

struct PassTestHooks {
    std::function<void()> before_header_pass;
    std::function<void()> before_digest;
};

// Applies `hooks` (nullptr: none) from now on; the caller keeps them alive until they are
// removed again.
void set_pass_test_hooks(const PassTestHooks* hooks);
const PassTestHooks* pass_test_hooks();

}  // namespace pelvane::validation
