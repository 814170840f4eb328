// Running out of memory on any thread of the digest phase: the failure comes back to the caller
// as the exception itself once every thread has ended, instead of ending the program or being
// taken for a finding of one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/validation/digest_phase.hpp"
#include "core/validation/read_ahead.hpp"
#include "core/validation/test_support.hpp"

namespace pelvane::validation {
namespace {

using storage::ObjectReadFailure;
using storage::ObjectSource;

// Objects of 32 bytes each; the read of `failing_key` at `failing_offset` throws.
class FailingObjects final : public ObjectSource {
  public:
    std::string failing_key;
    std::uint64_t failing_offset = 0;
    std::function<void()> fail;

    std::expected<storage::ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>&,
        const std::optional<storage::ListedSize>&) const override {
        if (key == failing_key && offset == failing_offset) fail();
        const std::uint64_t size = 32;
        const std::uint64_t end = std::min(size, offset + length);
        return storage::ObjectRange{std::string(end - offset, 'x'), size, "\"e\""};
    }
};

DigestPhaseInput objects_input(std::shared_ptr<const ObjectSource> source, int count) {
    DigestPhaseInput input;
    input.local_files = false;
    input.objects = std::move(source);
    input.read_plan = ObjectReadPlan{8, 2};  // four parts per object, some on reader threads
    for (int i = 0; i < count; ++i) {
        const std::string id = "id-" + std::to_string(i);
        const std::string key = "k" + std::to_string(i);
        input.assets.push_back(PklAssetEntry{id, std::nullopt, 32, DigestAlgorithm::Sha1,
                                             std::vector<std::uint8_t>(20)});
        input.paths[id] = "s3://bucket/" + key;
        input.object_keys[id] = key;
    }
    return input;
}

TEST(DigestOutOfMemory, ComesBackToTheCallerFromEveryThread) {
    struct Case {
        std::uint64_t offset;  // 0: the hashing thread's own read; later: a part reader's
        std::uint64_t concurrency;
    };
    const Case cases[] = {{0, 1}, {0, 4}, {16, 1}, {16, 4}};
    for (const Case& c : cases) {
        auto source = std::make_shared<FailingObjects>();
        source->failing_key = "k3";
        source->failing_offset = c.offset;
        source->fail = [] { throw std::bad_alloc(); };
        const DigestPhaseInput input = objects_input(source, 6);
        HashProgressTracker tracker;
        EXPECT_THROW(validate_file_hashes_parallel(input, tracker, c.concurrency), std::bad_alloc)
            << c.offset << "/" << c.concurrency;

        source->fail = [] { throw std::length_error("basic_string::_M_create"); };
        HashProgressTracker again;
        EXPECT_THROW(validate_file_hashes_parallel(input, again, c.concurrency), std::length_error)
            << c.offset << "/" << c.concurrency;
    }
}

// Any other exception stays the failure of its own file, and the other files are hashed.
TEST(DigestOutOfMemory, OtherFailuresStayFindingsOfTheirFile) {
    auto source = std::make_shared<FailingObjects>();
    source->failing_key = "k3";
    source->failing_offset = 16;
    source->fail = [] { throw std::runtime_error("broken part"); };
    const DigestPhaseInput input = objects_input(source, 6);
    HashProgressTracker tracker;
    const DigestPhaseResult result = validate_file_hashes_parallel(input, tracker, 4);
    ASSERT_EQ(result.errors.size(), 6u);  // five mismatches against the zero digests, one failure
    int failures = 0;
    for (const FileValidationError& e : result.errors) {
        if (e.message().find("hash task failed: broken part") != std::string::npos) ++failures;
    }
    EXPECT_EQ(failures, 1);
}

// Local files read ahead of their digest: running out of memory on the hashing thread while its
// reader waits for a free buffer ends that reader too, and the failure comes back the same way
// whether a reader thread ran or the hashing thread read for itself.
TEST(DigestOutOfMemory, ComesBackFromAHashingThreadWithItsReaderRunning) {
    const testing::ScratchDir dir;
    DigestPhaseInput input;
    const std::string content(9 * ReadRing::kSlotSize + 1, 'm');
    for (int i = 0; i < 3; ++i) {
        const std::string id = "id-" + std::to_string(i);
        input.paths[id] = dir.write(id + ".mxf", content);
        input.assets.push_back(PklAssetEntry{id, std::nullopt, content.size(),
                                             DigestAlgorithm::Sha1, std::vector<std::uint8_t>(20)});
    }
    for (const bool reader_cannot_start : {false, true}) {
        for (const std::uint64_t concurrency : {1, 3}) {
            testing::ScopedHooks hooks(HashTestHooks{ReadRing::kSlotSize,
                                                     [](const auto&) { throw std::bad_alloc(); },
                                                     nullptr, reader_cannot_start});
            HashProgressTracker tracker;
            EXPECT_THROW(validate_file_hashes_parallel(input, tracker, concurrency), std::bad_alloc)
                << reader_cannot_start << "/" << concurrency;
        }
    }
}

}  // namespace
}  // namespace pelvane::validation
