// S3Storage: paging with continuation tokens, keys checked against the prefix and each other,
// whole-object reads, UTF-8 checks, and the worker threads that carry each request.
#include "core/storage/s3_storage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/core.h>

namespace pelvane::storage {

namespace {

thread_local bool on_request_worker = false;

// Bounds of one listing: far beyond any package, near enough to end a store that never stops.
constexpr std::size_t kMaxListedObjects = 1'000'000;
constexpr std::size_t kMaxListPages = 10'000;

// Runs `work` on a new thread and blocks until it is done; the thread is joined before
// returning, so nothing outlives the call.
template <typename Result, typename Work>
std::expected<Result, StorageError> run_on_worker(Work work) {
    if (on_request_worker) {
        std::fputs("internal error: S3 storage called from its own request worker\n", stderr);
        std::abort();
    }
    std::promise<std::expected<Result, StorageError>> promise;
    auto future = promise.get_future();
    try {
        // An exception leaving the thread would end the program: it is handed to the caller.
        std::jthread worker([&promise, &work] {
            on_request_worker = true;
            try {
                promise.set_value(work());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
        worker.join();
    } catch (const std::system_error& e) {
        return std::unexpected(StorageError::backend(
            fmt::format("the request worker thread failed to start: {}", e.what())));
    }
    return future.get();
}

// The index of the first entry, in listing order, whose path an earlier entry has too. Sorted
// indices rather than a set of keys: a listing may hold a million of them.
std::optional<std::size_t> first_repeated(const std::vector<Entry>& entries) {
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = entries[a].path.compare(entries[b].path);
        return c != 0 ? c < 0 : a < b;
    });
    std::optional<std::size_t> first;
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (entries[order[i]].path != entries[order[i - 1]].path) continue;
        if (!first || order[i] < *first) first = order[i];
    }
    return first;
}

std::expected<void, StorageError> check_location(const StorageUri& uri) {
    if (uri.scheme == Scheme::File) {
        return std::unexpected(
            StorageError::unsupported_scheme(std::string(scheme_name(uri.scheme))));
    }
    if (!uri.bucket) return std::unexpected(StorageError::invalid_uri("s3 URI missing bucket"));
    return {};
}

}  // namespace

std::expected<S3Storage, StorageError> S3Storage::create(S3Client client) {
    return S3Storage(std::move(client));
}

std::expected<std::vector<Entry>, StorageError> S3Storage::list(const StorageUri& uri) {
    if (auto ok = check_location(uri); !ok) return std::unexpected(ok.error());
    const S3Client client = client_;
    const std::string bucket = *uri.bucket;
    const std::string prefix = uri.path;
    return run_on_worker<std::vector<Entry>>(
        [&]() -> std::expected<std::vector<Entry>, StorageError> {
            const auto failed = [](std::string_view text) {
                return std::unexpected(
                    StorageError::backend(fmt::format("S3 ListObjectsV2: {}", text)));
            };
            std::vector<Entry> entries;
            const std::size_t location_length = fmt::format("s3://{}/", bucket).size();
            std::optional<std::string> token;
            // Hashes only: a store may send long tokens, and ten thousand of them are kept.
            std::set<std::size_t> seen_tokens;
            for (std::size_t pages = 1;; ++pages) {
                auto page = client.list_objects_v2(bucket, prefix, token);
                if (!page) return failed(failure_text(page.error()));
                for (auto& object : page->contents) {
                    if (entries.size() == kMaxListedObjects) {
                        return failed(
                            fmt::format("more than 1,000,000 objects under s3://{}/{}; "
                                        "an IMF package prefix holds far fewer",
                                        bucket, prefix));
                    }
                    // Every later step takes the listing's keys as the package's objects.
                    if (!object.key.starts_with(prefix)) {
                        return failed(listing_fault(
                            bucket, prefix,
                            fmt::format("key '{}' outside the prefix", shown_name(object.key))));
                    }
                    entries.push_back(
                        Entry{fmt::format("s3://{}/{}", bucket, object.key), object.size, true});
                }
                if (!page->is_truncated.value_or(false)) {
                    if (const auto twice = first_repeated(entries)) {
                        return failed(listing_fault(
                            bucket, prefix,
                            fmt::format("key '{}' twice",
                                        shown_name(std::string_view(entries[*twice].path)
                                                       .substr(location_length)))));
                    }
                    return entries;
                }
                // A truncated page must say where to go on; without a new token the listing
                // would start over or repeat itself forever.
                if (!page->next_continuation_token || page->next_continuation_token->empty())
                    return failed("truncated page without a continuation token");
                if (!seen_tokens.insert(std::hash<std::string>{}(*page->next_continuation_token))
                         .second) {
                    return failed("continuation token repeated");
                }
                // Fresh tokens on nearly empty pages would never reach the object bound.
                if (pages == kMaxListPages) {
                    return failed(
                        fmt::format("more than 10,000 listing pages under s3://{}/{}; "
                                    "an IMF package prefix holds far fewer objects",
                                    bucket, prefix));
                }
                token = std::move(page->next_continuation_token);
            }
        });
}

std::expected<std::string, StorageError> S3Storage::read_to_string(const StorageUri& uri) {
    if (auto ok = check_location(uri); !ok) return std::unexpected(ok.error());
    const S3Client client = client_;
    const std::string bucket = *uri.bucket;
    const std::string key = uri.path;
    return run_on_worker<std::string>([&]() -> std::expected<std::string, StorageError> {
        auto body = client.get_object(bucket, key, kMaxXmlDocumentBytes);
        if (!body) {
            switch (body.error().kind) {
                case S3FailureKind::TooLong:
                    // The same refusal as a local file over the limit, whatever the listing said.
                    return std::unexpected(StorageError::backend(fmt::format(
                        "larger than the {}-byte limit for XML documents: {}", kMaxXmlDocumentBytes,
                        to_utf8_lossy(fmt::format("s3://{}/{}", bucket, key)))));
                case S3FailureKind::Body:
                    return std::unexpected(StorageError::backend(
                        fmt::format("S3 read body {}: {}", key, failure_text(body.error()))));
                default:
                    // A listed object that is not there when read names no file, as a local file
                    // gone since its directory was listed.
                    if (body.error().status == 404)
                        return std::unexpected(StorageError::io(IoError::from_errno(ENOENT)));
                    return std::unexpected(StorageError::backend(
                        fmt::format("S3 GetObject {}: {}", key, failure_text(body.error()))));
            }
        }
        if (!is_valid_utf8(*body)) {
            // Worded as for a local file, naming the object's location.
            return std::unexpected(StorageError::backend(
                "non-UTF-8 contents: " + to_utf8_lossy(fmt::format("s3://{}/{}", bucket, key))));
        }
        return std::move(*body);
    });
}

}  // namespace pelvane::storage
