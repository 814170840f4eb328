// Ranged S3 reads as their readers see them: a missing object, an object changed between
// parts, or a failure that the client's retries could not mend.
#include "core/storage/object_source.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace pelvane::storage {
namespace {

// Holds one client and one bucket for its whole life; each read is a single get_object_range call,
// and its failure is sorted into the three kinds that readers tell apart.
class S3ObjectSource final : public ObjectSource {
  public:
    S3ObjectSource(S3Client client, std::string bucket)
        : client_(std::move(client)), bucket_(std::move(bucket)) {}

    std::expected<ObjectRange, ObjectReadFailure> read(
        const std::string& key, std::uint64_t offset, std::uint64_t length,
        const std::optional<std::string>& if_match,
        const std::optional<ListedSize>& listed) const override {
        // The size and entity-tag checks belong to the client, since `listed` and `if_match` go
        // straight to it; a success is passed on unchanged.
        auto range = client_.get_object_range(bucket_, key, offset, length, if_match, listed);
        if (range) return std::move(*range);
        ObjectRangeFailure failure = std::move(range.error());
        // This is checked before any status, so a failure marked complete keeps its own reason and
        // is Unreadable even if its status is 404 or 412.
        if (failure.complete) {
            return std::unexpected(
                ObjectReadFailure{ObjectReadFailure::Kind::Unreadable, std::move(failure.reason)});
        }
        if (failure.status == 404) {
            return std::unexpected(
                ObjectReadFailure{ObjectReadFailure::Kind::Missing, "the object does not exist"});
        }
        // 412 is the answer to an `if_match` precondition that no longer holds: the object was
        // replaced after an earlier part was read.
        if (failure.status == 412) {
            return std::unexpected(ObjectReadFailure{ObjectReadFailure::Kind::Changed,
                                                     "the object's entity tag no longer matches"});
        }
        // Every other failure is Unreadable and carries the client's failure text; for example,
        // status 503 adds " (HTTP status 503)", and a status of 0 adds nothing.
        std::string message = fmt::format("S3 read failed: {}",
                                          failure_text(S3Failure{failure.kind, failure.reason}));
        if (failure.status != 0) message += fmt::format(" (HTTP status {})", failure.status);
        return std::unexpected(
            ObjectReadFailure{ObjectReadFailure::Kind::Unreadable, std::move(message)});
    }

  private:
    S3Client client_;
    std::string bucket_;
};

}  // namespace

// The source is shared as const because `read` is const and may run on several threads at once.
std::shared_ptr<const ObjectSource> s3_object_source(S3Client client, std::string bucket) {
    return std::make_shared<S3ObjectSource>(std::move(client), std::move(bucket));
}

std::optional<ObjectLocation> parse_object_location(std::string_view location) {
    constexpr std::string_view kScheme = "s3://";
    if (!location.starts_with(kScheme)) return std::nullopt;
    location.remove_prefix(kScheme.size());
    const auto slash = location.find('/');
    ObjectLocation parsed;
    parsed.bucket = std::string(location.substr(0, slash));
    if (slash != std::string_view::npos) parsed.prefix = std::string(location.substr(slash + 1));
    while (!parsed.prefix.empty() && parsed.prefix.back() == '/') parsed.prefix.pop_back();
    if (parsed.bucket.empty()) return std::nullopt;
    return parsed;
}

// For example, "a/." and "." are folders, because with no slash the whole chunk is the last
// component; "a/b" and "a/.." are not.
bool names_folder(std::string_view chunk) {
    if (chunk.empty() || chunk.ends_with('/')) return true;
    const auto slash = chunk.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? chunk : chunk.substr(slash + 1);
    return last == ".";
}

// Counts the bytes the kept components would take when joined by single slashes, with no leading
// slash: "a//./bc" counts 1 + 1 + 2 = 4.
bool name_too_long(std::string_view chunk) {
    std::size_t joined = 0;
    // Using `<=` lets a chunk with no trailing "/" still yield its last component; `min` clamps
    // npos to the end.
    for (std::size_t start = 0; start <= chunk.size();) {
        const std::size_t slash = std::min(chunk.find('/', start), chunk.size());
        const std::string_view component = chunk.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component.size() > kMaxNameBytes) return true;
        joined += (joined == 0 ? 0 : 1) + component.size();
    }
    return joined > kMaxPathBytes;
}

bool names_no_file(std::string_view chunk) {
    return names_folder(chunk) || name_too_long(chunk);
}

// `prefix` is taken by value and extended. "p" with "./a//b" gives "p/a/b", and an empty prefix
// gives "a/b" with no leading slash.
std::string join_components(std::string prefix, std::string_view chunk) {
    std::size_t start = 0;
    while (start <= chunk.size()) {
        const std::size_t slash = std::min(chunk.find('/', start), chunk.size());
        const std::string_view component = chunk.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") continue;
        if (!prefix.empty()) prefix += '/';
        prefix += component;
    }
    return prefix;
}

std::optional<std::string> object_key_of(const std::string& prefix, std::string_view chunk) {
    if (chunk.starts_with('/') || names_no_file(chunk)) return std::nullopt;
    for (std::size_t start = 0; start <= chunk.size();) {
        const std::size_t slash = std::min(chunk.find('/', start), chunk.size());
        // `join_components` keeps ".." components, so they are refused here, and only exact ones:
        // "a/../b" is refused while "a/.../b" passes.
        if (chunk.substr(start, slash - start) == "..") return std::nullopt;
        start = slash + 1;
    }
    return join_components(prefix, chunk);
}

}  // namespace pelvane::storage
