// Running out of memory while the metadictionary is built leaves the build as std::bad_alloc,
// at whichever allocation it happens; it is never taken for a register that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "mxf/importer.hpp"
#include "xml/testing/allocation_failure.hpp"

namespace pelvane::mxf {
namespace {

// Three one-entry registers that exercise each pass: an element of type T, a group listing that
// element, and the Integer type T.
constexpr std::string_view kElements =
    "<ElementsRegister xmlns='http://www.smpte-ra.org/schemas/335/2012'><Entries>"
    "<Entry><UL>urn:smpte:ul:060e2b34.01010101.01010101.00000000</UL><Symbol>Alpha</Symbol>"
    "<Type>urn:smpte:ul:060e2b34.01040101.0f000000.00000000</Type><Kind>LEAF</Kind></Entry>"
    "</Entries></ElementsRegister>";
constexpr std::string_view kGroups =
    "<GroupsRegister><Entries><Entry><UL>urn:smpte:ul:060e2b34.027f0101.0d010101.01010100</UL>"
    "<Symbol>G</Symbol><Contents><Record><UL>urn:smpte:ul:060e2b34.01010101.01010101.00000000"
    "</UL><LocalTag>3c0a</LocalTag></Record></Contents></Entry></Entries></GroupsRegister>";
constexpr std::string_view kTypes =
    "<TypesRegister xmlns='http://www.smpte-ra.org/schemas/2003/2012'><Entries>"
    "<Entry><UL>urn:smpte:ul:060e2b34.01040101.0f000000.00000000</UL><Symbol>T</Symbol>"
    "<TypeKind>Integer</TypeKind><TypeSize>4</TypeSize><IsSigned>false</IsSigned></Entry>"
    "</Entries></TypesRegister>";

TEST(ImporterOutOfMemory, EveryAllocationFailurePropagates) {
    const RegisterTexts texts{kElements, kGroups, kTypes};
    // A build without injected failure gives the size each completed build below must match.
    const auto reference = import_registers(texts);
    ASSERT_TRUE(reference) << reference.error().message();

    std::size_t failures = 0;
    // succeeding is handed to AllocationFailure and grows by one each round. Rounds continue until
    // a build completes without reaching the injected failure.
    for (std::size_t succeeding = 0;; ++succeeding) {
        bool reached = true;
        try {
            pelvane::testing::AllocationFailure fail(succeeding);
            auto dict = import_registers(texts);
            reached = !pelvane::testing::allocations_before_failure;
            // An error result here means a failed allocation was reported as a bad register, which
            // the test rejects.
            if (!dict) {
                ADD_FAILURE() << "allocation " << succeeding
                              << " failed as a register error: " << dict.error().message();
                break;
            }
            // A build that completes despite the injection must give the full dictionary.
            EXPECT_EQ(dict->size(), reference->size()) << "without " << succeeding;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        if (!reached) break;  // the build made fewer allocations than that
    }
    // At least one round must have thrown, showing the injection reached the build.
    EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace pelvane::mxf
