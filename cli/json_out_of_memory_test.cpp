// Running out of memory while the JSON report is derived or written leaves it as std::bad_alloc,
// at whichever of its allocations it happens, even when every allocation after that one fails
// too: nothing on the way back (a destructor, a function that may not throw) needs memory, which
// would end the program instead.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "cli/json_report.hpp"
#include "cli/package_stage.hpp"
#include "cli/tests/run_binary.hpp"
#include "core/package/input.hpp"
#include "xml/testing/allocation_failure.hpp"

namespace pelvane::cli {
namespace {

using pelvane::testing::AllocationFailure;

std::string render(const LoadedPackage& package, const diagnostics::ValidationReport& report) {
    return render_json([&](nlohmann::ordered_json& slot) { package.write_json(slot); }, report);
}

TEST(JsonOutOfMemory, EveryAllocationOfTheReportFailsCleanly) {
    // A valid package; one whose report has findings to write and texts with a language; one
    // with an output profile list; and one with a sidecar composition map.
    for (const char* name :
         {"examples/ht-imp", "examples/sample-imp",
          "core/validation/testdata/photon/MERIDIAN_Netflix_Photon_161006_ID_MISMATCH",
          "core/package/testdata/small_package"}) {
        auto files = package::read_package_input(testing::source_path(name));
        ASSERT_TRUE(files) << name;
        auto package = LoadedPackage::parse(std::move(*files));
        ASSERT_TRUE(package) << name;
        const auto report = package->structure_pass({}, false);
        const std::string expected = render(*package, report);

        for (const auto then : {AllocationFailure::Then::Succeed, AllocationFailure::Then::Fail}) {
            std::size_t failures = 0;
            for (std::size_t succeeding = 0;; ++succeeding) {
                std::optional<std::string> text;
                bool reached = true;
                {
                    AllocationFailure fail(succeeding, then);
                    try {
                        text = render(*package, report);
                    } catch (const std::bad_alloc&) {
                    }
                    reached = !pelvane::testing::allocations_before_failure;
                }
                if (!text) {
                    ++failures;
                } else {
                    // Getting by with less memory must not change the text.
                    ASSERT_EQ(*text, expected) << name << " without allocation " << succeeding;
                }
                if (!reached) break;
            }
            EXPECT_GT(failures, 100u) << name;
        }
    }
}

}  // namespace
}  // namespace pelvane::cli
