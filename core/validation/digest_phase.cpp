// One task per file in ascending size order, run by a pool of std::jthread workers; a counting
// semaphore holds the number of files hashed at once to the permit count, and the results come
// back through futures awaited in start order.
#include "core/validation/digest_phase.hpp"

#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <limits>
#include <new>
#include <optional>
#include <semaphore>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/validation/file_hasher.hpp"
#include "core/validation/pass_test_hooks.hpp"
#include "core/validation/path_display.hpp"

namespace pelvane::validation {
namespace {

using Semaphore = std::counting_semaphore<>;
using TaskResult = std::optional<FileValidationError>;

struct DigestTask {
    DigestJob job;
    HashFileHandle progress;
    std::promise<TaskResult> promise;
    // A document the package read: verified from the digests of the bytes read.
    const package::DocumentDigests* document = nullptr;
    // A track file the header checks were to read and could not.
    bool header_unread = false;
};

std::string display_name(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "?";
    return name;
}

std::string failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

FileValidationError task_failure(const DigestJob& job, std::string_view why) {
    return FileValidationError{
        FileValidationError::Io{job.asset_id, job.path, fmt::format("hash task failed: {}", why)}};
}

HashFailure failure_kind(const FileValidationError& error) {
    if (error.is<FileValidationError::HashMismatch>()) return HashFailure::Mismatch;
    if (const auto* changed = std::get_if<FileValidationError::ChangedDuringHash>(&error.value)) {
        switch (changed->seen) {
            case FileValidationError::Seen::HeaderUnread:
                return HashFailure::NotReadByHeaderChecks;
            case FileValidationError::Seen::SinceHeaderChecks:
                return HashFailure::ChangedSinceHeaderChecks;
            case FileValidationError::Seen::WhileDigested:
            case FileValidationError::Seen::WhileDocumentRead:
            case FileValidationError::Seen::GoneAtDigest:
                break;
        }
        return HashFailure::Changed;
    }
    return HashFailure::Unreadable;
}

// Holds one permit from before Hashing is set until after the final status is set.
class Permit {
  public:
    explicit Permit(Semaphore& semaphore) : semaphore_(semaphore) { semaphore_.acquire(); }
    ~Permit() { semaphore_.release(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

  private:
    Semaphore& semaphore_;
};

// The first allocation failure of any digest thread. It is rethrown on the calling thread once
// every worker has ended: running out of memory ends the command, it is no finding of a file.
class OutOfMemory {
  public:
    void keep(std::exception_ptr failure) noexcept {
        if (!claimed_.test_and_set()) failure_ = std::move(failure);
    }
    bool happened() const noexcept { return claimed_.test(); }
    // Only after the threads that may keep a failure have been joined.
    void rethrow_if_kept() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    std::atomic_flag claimed_;
    std::exception_ptr failure_;
};

// Where a task reads its bytes: local files, or the objects of an object store; `listed` when
// the objects read are the ones the listing showed.
struct Reader {
    const storage::ObjectSource* objects = nullptr;
    ObjectReadPlan plan;
    bool listed = false;
};

// The objects read were listed: one that is then not found was there and is gone, no missing
// file for the manifest to have named.
TaskResult listed_but_missing(const DigestJob& job) {
    return FileValidationError{FileValidationError::Io{
        job.asset_id, job.path, "the object was listed but is not found when read"}};
}

// A document's digest as its read computed it, against the packing list's; one that moved
// under that read is of no version.
TaskResult verify_read_document(const DigestJob& job, const package::DocumentDigests& document,
                                const HashFileHandle& progress) {
    if (document.moved_while_read) {
        const std::filesystem::path& named = job.own_path.empty() ? job.path : job.own_path;
        return FileValidationError{FileValidationError::ChangedDuringHash{
            job.asset_id, named, FileValidationError::Seen::WhileDocumentRead}};
    }
    const auto& digest = job.algorithm == DigestAlgorithm::Sha256 ? document.sha256 : document.sha1;
    progress.add_bytes(document.size);
    std::string computed = base64_encode(*digest);
    if (computed == job.expected) return std::nullopt;
    return FileValidationError{FileValidationError::HashMismatch{
        job.asset_id, job.path, job.expected, std::move(computed)}};
}

// The digest task of one asset: permit, Hashing, the hashing job, final status, release.
void run_task(DigestTask& task, FileHasher& hasher, Semaphore& permits, const Reader& reader) {
    TaskResult result;
    {
        const Permit permit(permits);
        task.progress.set_status(HashFileStatus::Hashing);
        try {
            if (task.document) {
                result = verify_read_document(task.job, *task.document, task.progress);
            } else {
                result = reader.objects ? hasher.verify_object(task.job, task.progress,
                                                               *reader.objects, reader.plan)
                                        : hasher.verify(task.job, task.progress);
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::length_error&) {
            throw;
        } catch (...) {
            result = task_failure(task.job, failure_text(std::current_exception()));
        }
        if (reader.listed && result && result->is<FileValidationError::MissingFile>()) {
            result = listed_but_missing(task.job);
        }
        // Bytes that match, of a file the header checks never read, say nothing of what they
        // would have found.
        if (task.header_unread && !result) {
            const std::filesystem::path& named =
                task.job.own_path.empty() ? task.job.path : task.job.own_path;
            result = FileValidationError{FileValidationError::ChangedDuringHash{
                task.job.asset_id, named, FileValidationError::Seen::HeaderUnread}};
        }
        if (!result) {
            task.progress.set_status(HashFileStatus::Verified);
        } else {
            task.progress.fail(failure_kind(*result));
        }
    }
    task.promise.set_value(std::move(result));
}

// Claims tasks in start order until none is left, or until some thread ran out of memory.
// Whatever else goes wrong is delivered through the task's future, so no result is lost and no
// exception leaves the thread.
void run_worker(std::vector<DigestTask>& tasks, std::atomic<std::size_t>& next, Semaphore& permits,
                const Reader& reader, OutOfMemory& out_of_memory) noexcept {
    std::optional<FileHasher> hasher;
    try {
        hasher.emplace();
    } catch (const std::bad_alloc&) {
        out_of_memory.keep(std::current_exception());
        return;
    } catch (...) {
        return;  // the tasks stay unclaimed for another worker or the caller
    }
    for (;;) {
        if (out_of_memory.happened()) return;
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= tasks.size()) return;
        try {
            run_task(tasks[i], *hasher, permits, reader);
        } catch (const std::bad_alloc&) {
            out_of_memory.keep(std::current_exception());
            return;
        } catch (const std::length_error&) {
            out_of_memory.keep(std::current_exception());
            return;
        } catch (...) {
            try {
                tasks[i].promise.set_exception(std::current_exception());
            } catch (...) {
            }
        }
    }
}

// The document whose read bytes are held for the asset, with a digest for its algorithm.
const package::DocumentDigests* read_document(const DigestPhaseInput& input,
                                              const PklAssetEntry& asset) {
    const auto found = input.checked_documents.find(asset.asset_id);
    if (found == input.checked_documents.end() || !input.paths.contains(asset.asset_id))
        return nullptr;
    const package::DocumentDigests& document = found->second;
    const bool held = asset.algorithm == DigestAlgorithm::Sha256 ? document.sha256.has_value()
                                                                 : document.sha1.has_value();
    return held || document.moved_while_read ? &document : nullptr;
}

// The manifest over every asset in order, but a document read: its size is that of the bytes
// read, and it is not looked for again.
template <typename Manifest>
std::vector<FileValidationError> manifest_of(const DigestPhaseInput& input, Manifest manifest) {
    std::vector<FileValidationError> out;
    for (const PklAssetEntry& asset : input.assets) {
        const package::DocumentDigests* document = read_document(input, asset);
        if (document == nullptr) {
            for (auto& value : manifest(std::span(&asset, 1))) out.push_back(std::move(value));
            continue;
        }
        if (document->moved_while_read || document->size == asset.size) continue;
        out.push_back({FileValidationError::SizeMismatch{
            asset.asset_id, input.paths.at(asset.asset_id), asset.size, document->size}});
    }
    return out;
}

// The manifest's values go first in the result; the assets they name are not hashed.
std::vector<const PklAssetEntry*> after_manifest(const DigestPhaseInput& input,
                                                 std::vector<FileValidationError> manifest,
                                                 DigestPhaseResult& result) {
    result.errors = std::move(manifest);
    std::set<std::string, std::less<>> skip;
    for (const FileValidationError& e : result.errors) {
        if (const std::string* id = e.asset_id()) skip.insert(*id);
    }
    std::vector<const PklAssetEntry*> selected;
    for (const PklAssetEntry& asset : input.assets) {
        if (input.paths.contains(asset.asset_id) && !skip.contains(asset.asset_id)) {
            selected.push_back(&asset);
        }
    }
    return selected;
}

void fail_unclaimed(std::vector<DigestTask>& tasks, std::atomic<std::size_t>& next) {
    for (std::size_t i = next.fetch_add(1); i < tasks.size(); i = next.fetch_add(1)) {
        tasks[i].promise.set_exception(
            std::make_exception_ptr(std::runtime_error("no worker could be started for the file")));
    }
}

}  // namespace

DigestPhaseResult validate_file_hashes_parallel(const DigestPhaseInput& input,
                                                HashProgressTracker& tracker,
                                                std::uint64_t concurrency) {
    if (const PassTestHooks* hooks = pass_test_hooks(); hooks && hooks->before_digest)
        hooks->before_digest();
    DigestPhaseResult result;
    result.checks_reported = input.checks_reported;
    Reader reader;
    std::vector<const PklAssetEntry*> selected;
    if (!input.local_files) {
        if (!input.objects) {
            result.unverified_remote_assets = input.assets.size();
            return result;
        }
        reader = Reader{input.objects.get(), input.read_plan, input.listed.has_value()};
        // Parts are received on many short-lived reader threads. With an allocator arena per
        // thread, each arena keeps a freed part for reuse and the phase holds far more than the
        // parts in flight; two arenas serve a few allocations per part just as well.
        mallopt(M_ARENA_MAX, 2);
        if (input.listed) {
            selected = after_manifest(input,
                                      manifest_of(input,
                                                  [&](std::span<const PklAssetEntry> one) {
                                                      return validate_file_manifest(
                                                          one, input.paths, input.object_keys,
                                                          *input.listed);
                                                  }),
                                      result);
        } else {
            // Without a listing objects are read as they are: a missing one is found by its
            // read.
            result.read_objects = true;
            for (const PklAssetEntry& asset : input.assets) {
                if (input.object_keys.contains(asset.asset_id) &&
                    input.paths.contains(asset.asset_id)) {
                    selected.push_back(&asset);
                } else {
                    ++result.unverified_remote_assets;
                }
            }
        }
    } else {
        const storage::PackageFolder manifest_folder(input.root);
        selected = after_manifest(input,
                                  manifest_of(input,
                                              [&](std::span<const PklAssetEntry> one) {
                                                  return validate_file_manifest(one, input.paths,
                                                                                manifest_folder);
                                              }),
                                  result);
    }

    const auto permit_count = static_cast<std::ptrdiff_t>(
        std::clamp<std::uint64_t>(concurrency, 1, static_cast<std::uint64_t>(Semaphore::max())));
    Semaphore permits(permit_count);
    std::stable_sort(
        selected.begin(), selected.end(),
        [](const PklAssetEntry* a, const PklAssetEntry* b) { return a->size < b->size; });

    const storage::PackageFolder folder(input.local_files ? input.root : std::filesystem::path());
    std::vector<DigestTask> tasks;
    tasks.reserve(selected.size());
    for (const PklAssetEntry* asset : selected) {
        const std::filesystem::path& path = input.paths.at(asset->asset_id);
        HashFileHandle progress =
            tracker.register_file(display_name(path), asset->size, asset->algorithm);
        std::string key;
        std::optional<std::uint64_t> listed_size;
        if (reader.objects) {
            key = input.object_keys.find(asset->asset_id)->second;
            if (input.listed) {
                if (const auto listed = input.listed->find(key); listed != input.listed->end())
                    listed_size = listed->second;
            }
        }
        std::filesystem::path own_path;
        if (const auto own = input.own_paths.find(asset->asset_id); own != input.own_paths.end())
            own_path = own->second;
        std::optional<storage::ReadVersion> header_version;
        if (const auto read = input.header_versions.find(asset->asset_id);
            read != input.header_versions.end())
            header_version = read->second;
        storage::RangeDigests header_ranges;
        if (const auto read = input.header_ranges.find(asset->asset_id);
            read != input.header_ranges.end())
            header_ranges = read->second;
        tasks.push_back(
            DigestTask{DigestJob{asset->asset_id, path, base64_encode(asset->digest),
                                 asset->algorithm, std::move(key), std::move(own_path), listed_size,
                                 std::move(header_version), std::move(header_ranges)},
                       std::move(progress),
                       {},
                       read_document(input, *asset),
                       input.header_unread.contains(asset->asset_id)});
        tasks.back().job.folder = &folder;
    }
    std::vector<std::future<TaskResult>> futures;
    futures.reserve(tasks.size());
    for (DigestTask& task : tasks) futures.push_back(task.promise.get_future());

    std::atomic<std::size_t> next = 0;
    OutOfMemory out_of_memory;
    {
        const std::size_t wanted = std::min<std::uint64_t>(
            {static_cast<std::uint64_t>(permit_count), tasks.size(), kMaxHashThreads});
        std::vector<std::jthread> workers;
        workers.reserve(wanted);
        for (std::size_t i = 0; i < wanted; ++i) {
            try {
                workers.emplace_back(
                    [&] { run_worker(tasks, next, permits, reader, out_of_memory); });
            } catch (const std::system_error&) {
                break;  // fewer threads than wanted still finish every task
            }
        }
    }  // joins the workers
    // A worker whose hasher could not be built may leave tasks behind: run them here.
    run_worker(tasks, next, permits, reader, out_of_memory);
    out_of_memory.rethrow_if_kept();
    fail_unclaimed(tasks, next);

    for (std::size_t i = 0; i < futures.size(); ++i) {
        try {
            if (TaskResult value = futures[i].get()) result.errors.push_back(std::move(*value));
        } catch (...) {
            // A task that never completed is reported for its file, never dropped.
            tasks[i].progress.fail(HashFailure::Unreadable);
            result.errors.push_back(
                task_failure(tasks[i].job, failure_text(std::current_exception())));
        }
    }
    return result;
}

}  // namespace pelvane::validation
