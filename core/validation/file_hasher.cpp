// The hashing loop: open without blocking, check it is a regular file, read it sequentially
// ahead of the digest through that one descriptor, and check afterwards that the file did not
// change meanwhile.
#include "core/validation/file_hasher.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <expected>
#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "core/storage/range_digest.hpp"
#include "core/validation/hash_test_hooks.hpp"

namespace pelvane::validation {
namespace {

std::string os_error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Fetched once: an implicit fetch on every digest start costs a lock and a lookup. The default
// provider always has both digests, so a failed fetch is OpenSSL failing to allocate.
const EVP_MD* digest_method(DigestAlgorithm algorithm) {
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const EVP_MD* md = algorithm == DigestAlgorithm::Sha256 ? sha256 : sha1;
    if (md == nullptr) throw std::bad_alloc();
    return md;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "directory";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

}  // namespace

struct FileHasher::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

void load_digest_methods() {
    digest_method(DigestAlgorithm::Sha1);
    digest_method(DigestAlgorithm::Sha256);
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // EVP_EncodeBlock writes a terminating NUL after the text.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

FileHasher::FileHasher() : context_(std::make_unique<Context>()) {
    if (context_->ctx == nullptr) throw std::bad_alloc();
}

FileHasher::~FileHasher() = default;

// The digest's Base64 form against the PKL's: nothing when they agree.
std::optional<FileValidationError> finish_digest(EVP_MD_CTX* ctx, const DigestJob& job) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) {
        return FileValidationError{
            FileValidationError::Io{job.asset_id, job.path, "digest finalisation failed"}};
    }
    std::string computed = base64_encode(std::span<const std::uint8_t>(digest, length));
    if (computed == job.expected) return std::nullopt;
    return FileValidationError{FileValidationError::HashMismatch{
        job.asset_id, job.path, job.expected, std::move(computed)}};
}

namespace {

// Feeds the digest in pieces of at most kHashBufferSize, adding each to the progress counter,
// so the display moves as often whatever the size of the buffers read.
class Digester {
  public:
    Digester(EVP_MD_CTX* ctx, const HashFileHandle& progress, const HashTestHooks* hooks,
             const std::filesystem::path& path, storage::RangeCheck& ranges)
        : ctx_(ctx),
          progress_(progress),
          hooks_(hooks && hooks->on_hashed ? hooks : nullptr),
          path_(path),
          ranges_(ranges) {}

    bool update(const std::byte* bytes, std::size_t length) {
        while (length > 0) {
            const std::size_t n = std::min(length, kHashBufferSize);
            if (EVP_DigestUpdate(ctx_, bytes, n) != 1) return false;
            ranges_.update(bytes, n);
            progress_.add_bytes(n);
            hashed_ += n;
            bytes += n;
            length -= n;
            if (hooks_ && hashed_ >= hooks_->after_bytes) {
                const HashTestHooks* hooks = std::exchange(hooks_, nullptr);
                hooks->on_hashed(path_);
            }
        }
        return true;
    }

  private:
    EVP_MD_CTX* ctx_;
    const HashFileHandle& progress_;
    const HashTestHooks* hooks_;
    const std::filesystem::path& path_;
    storage::RangeCheck& ranges_;
    std::uint64_t hashed_ = 0;
};

using ReadOutcome = std::optional<std::string>;  // the error text of a failed read or update

ReadOutcome digest_ahead(ReadAhead& ahead, Digester& digester) {
    for (;;) {
        const FilledBuffer buffer = ahead.next();
        if (!digester.update(buffer.bytes, buffer.filled.length)) return "digest update failed";
        if (buffer.filled.error != 0) return os_error_text(buffer.filled.error);
        if (buffer.filled.end) return std::nullopt;
    }
}

static_assert(ReadRing::kSlotSize >= kHashBufferSize, "a ring slot holds a whole read");

// Without a reader thread: read a piece, digest it, read the next.
ReadOutcome digest_in_turn(int fd, std::byte* buffer, ReadFunction read, Digester& digester) {
    for (;;) {
        const Filled filled = fill_buffer(fd, buffer, kHashBufferSize, read);
        if (!digester.update(buffer, filled.length)) return "digest update failed";
        if (filled.error != 0) return os_error_text(filled.error);
        if (filled.end) return std::nullopt;
    }
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `path` names the file `before` describes, links followed as open() follows them.
std::expected<bool, int> names_file(const storage::PackageFolder& folder,
                                    const std::filesystem::path& path, const struct stat& before) {
    const auto named = folder.stat(path.native());
    if (!named) {
        // Gone from its path is a change; any other failure says nothing about the file.
        if (named.error() == ENOENT || named.error() == ENOTDIR) return false;
        return std::unexpected(named.error());
    }
    return named->st_dev == before.st_dev && named->st_ino == before.st_ino;
}

// Whether the file read through `fd` is still, unchanged, the one `path` names, and the one
// `own_path` (the package's name for it, when given) names. A digest of bytes that were
// replaced, rewritten, grown or cut short while being read proves nothing about the file now on
// disk; nor does one of a file that a link of the package no longer leads to.
std::expected<bool, int> unchanged_since(const storage::PackageFolder& folder, int fd,
                                         const std::filesystem::path& path,
                                         const std::filesystem::path& own_path,
                                         const struct stat& before) {
    struct stat after {};
    if (::fstat(fd, &after) != 0) return std::unexpected(errno);
    if (after.st_size != before.st_size || !same_time(after.st_mtim, before.st_mtim) ||
        !same_time(after.st_ctim, before.st_ctim)) {
        return false;
    }
    const std::expected<bool, int> resolved = names_file(folder, path, before);
    if (!resolved || !*resolved || own_path.empty() || own_path == path) return resolved;
    return names_file(folder, own_path, before);
}

// The file or object changed: while hashed, or before, since the header checks read it.
FileValidationError changed(const DigestJob& job, const std::filesystem::path& named,
                            bool since_header_checks) {
    return FileValidationError{FileValidationError::ChangedDuringHash{
        job.asset_id, named,
        since_header_checks ? FileValidationError::Seen::SinceHeaderChecks
                            : FileValidationError::Seen::WhileDigested}};
}

}  // namespace

std::optional<FileValidationError> FileHasher::verify(const DigestJob& job,
                                                      const HashFileHandle& progress) {
    const auto io_error = [&](std::string message) {
        return FileValidationError{
            FileValidationError::Io{job.asset_id, job.path, std::move(message)}};
    };
    const std::filesystem::path& named = job.own_path.empty() ? job.path : job.own_path;
    static const storage::PackageFolder kNoFolder;
    const storage::PackageFolder& folder = job.folder ? *job.folder : kNoFolder;

    // O_NONBLOCK keeps open() of a FIFO without writer from hanging; cleared again below.
    const auto opened =
        folder.open(job.path.native(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (!opened) return io_error(os_error_text(opened.error()));
    const FileDescriptor fd(*opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io_error(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) {
        return io_error(fmt::format("not a regular file ({})", file_kind(info.st_mode)));
    }
    // The header checks spoke of the file they read; a digest of another proves nothing of it.
    if (const auto* read =
            job.header_version ? std::get_if<storage::FileVersion>(&*job.header_version) : nullptr;
        read != nullptr && *read != storage::file_version(info)) {
        return changed(job, named, true);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return io_error(os_error_text(errno));
    }
    // Advice only: doubles the kernel's read-ahead window; failure changes nothing.
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    EVP_MD_CTX* ctx = context_->ctx;
    if (EVP_DigestInit_ex(ctx, digest_method(job.algorithm), nullptr) != 1) {
        return io_error("digest initialisation failed");
    }
    const HashTestHooks* hooks = hash_test_hooks();
    const ReadFunction read = hooks && hooks->read ? hooks->read : ::read;
    // The bytes the header checks read are hashed again as the digest passes them.
    storage::RangeCheck ranges(job.header_ranges);
    Digester digester(ctx, progress, hooks, job.path, ranges);

    // A file of one buffer or less gains nothing from a second thread.
    std::optional<ReadAhead> ahead;
    if (static_cast<std::uint64_t>(info.st_size) > ReadRing::kSlotSize) {
        try {
            ahead.emplace(fd.get(), ring_, read, hooks && hooks->reader_cannot_start);
        } catch (const std::system_error&) {
            // No thread to be had: this thread reads as well, more slowly but as correctly.
        }
    }
    const ReadOutcome read_failure = ahead
                                         ? digest_ahead(*ahead, digester)
                                         : digest_in_turn(fd.get(), ring_.slot(0), read, digester);
    ahead.reset();
    if (read_failure) return io_error(*read_failure);

    const std::expected<bool, int> unchanged =
        unchanged_since(folder, fd.get(), job.path, job.own_path, info);
    if (!unchanged) return io_error(os_error_text(unchanged.error()));
    if (!*unchanged) return changed(job, named, false);
    if (!ranges.matches()) return changed(job, named, true);
    return finish_digest(ctx, job);
}

std::optional<FileValidationError> FileHasher::verify_object(const DigestJob& job,
                                                             const HashFileHandle& progress,
                                                             const storage::ObjectSource& source,
                                                             const ObjectReadPlan& plan) {
    using Part = std::expected<storage::ObjectRange, storage::ObjectReadFailure>;
    const auto io_error = [&](std::string message) {
        return FileValidationError{
            FileValidationError::Io{job.asset_id, job.path, std::move(message)}};
    };
    const auto read_failure = [&](const storage::ObjectReadFailure& failure) {
        if (failure.kind == storage::ObjectReadFailure::Kind::Missing)
            return FileValidationError{FileValidationError::MissingFile{job.asset_id, job.path}};
        return io_error(failure.message);
    };
    const std::uint64_t part_size = std::max<std::uint64_t>(plan.part_size, 1);
    const std::size_t in_flight_limit = std::max<std::size_t>(plan.parts_in_flight, 1);

    EVP_MD_CTX* ctx = context_->ctx;
    if (EVP_DigestInit_ex(ctx, digest_method(job.algorithm), nullptr) != 1) {
        return io_error("digest initialisation failed");
    }
    // The bytes the header checks read are hashed again as the digest passes them: without
    // entity tags, or with a tag on some answers only, they are what tells their version.
    storage::RangeCheck ranges(job.header_ranges);
    const auto hash = [&](const std::string& bytes) {
        if (EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1) return false;
        ranges.update(bytes.data(), bytes.size());
        progress.add_bytes(bytes.size());
        return true;
    };

    // The first part tells the object's size and entity tag; every later part must be of the
    // same object, which If-Match asks the store to guarantee. When the header checks read the
    // object, the first part already asks for their version, and must be of their size.
    const auto listed = [&](bool first_read) -> std::optional<storage::ListedSize> {
        if (!job.listed_size) return std::nullopt;
        return storage::ListedSize{*job.listed_size, first_read};
    };
    const storage::ObjectVersion* header =
        job.header_version ? std::get_if<storage::ObjectVersion>(&*job.header_version) : nullptr;
    std::optional<std::string> if_match;
    if (header && !header->etag.empty()) if_match = header->etag;
    // The header checks held their read to the listed size; against it, a store that ignores
    // If-Match and serves another size would fail as unreadable instead of as changed.
    Part first =
        source.read(job.object_key, 0, part_size, if_match, header ? std::nullopt : listed(true));
    if (header && !first && first.error().kind == storage::ObjectReadFailure::Kind::Changed)
        return changed(job, job.path, true);
    if (!first) return read_failure(first.error());
    if (header && (first->object_size != header->size || (if_match && first->etag != *if_match)))
        return changed(job, job.path, true);
    const std::uint64_t total = first->object_size;
    const std::string etag = if_match.value_or(first->etag);
    // A store that ignores Range answers with the whole object.
    if (first->bytes.size() != std::min(total, part_size) && first->bytes.size() != total) {
        return io_error("the object's first part arrived incomplete");
    }
    if (!hash(first->bytes)) return io_error("digest update failed");
    std::uint64_t next = first->bytes.size();
    first->bytes = std::string();

    if (!etag.empty()) if_match = etag;
    std::deque<std::pair<std::uint64_t, std::future<Part>>> requested;  // (length, part)
    const auto request_next = [&] {
        const std::uint64_t offset = next;
        const std::uint64_t length = std::min(part_size, total - offset);
        next += length;
        requested.emplace_back(
            length, std::async(std::launch::async, [&source, &job, offset, length, if_match,
                                                    later = listed(false)] {
                return source.read(job.object_key, offset, length, if_match, later);
            }));
    };
    while (next < total && requested.size() < in_flight_limit) request_next();
    while (!requested.empty()) {
        const std::uint64_t length = requested.front().first;
        Part part = requested.front().second.get();
        requested.pop_front();
        // Leaving with parts still requested waits for them in the futures' destructors.
        if (!part) {
            switch (part.error().kind) {
                case storage::ObjectReadFailure::Kind::Missing:
                    return io_error("the object was deleted during the read");
                case storage::ObjectReadFailure::Kind::Changed:
                    return changed(job, job.path, false);
                case storage::ObjectReadFailure::Kind::Unreadable:
                    break;
            }
            return io_error(part.error().message);
        }
        if (part->object_size != total || (!etag.empty() && part->etag != etag)) {
            return changed(job, job.path, false);
        }
        if (part->bytes.size() != length)
            return io_error("a part of the object arrived incomplete");
        if (!hash(part->bytes)) return io_error("digest update failed");
        if (next < total) request_next();
    }

    if (!ranges.matches()) return changed(job, job.path, true);
    return finish_digest(ctx, job);
}

std::optional<FileValidationError> hash_file_task(const DigestJob& job,
                                                  const HashFileHandle& progress) {
    FileHasher hasher;
    return hasher.verify(job, progress);
}

}  // namespace pelvane::validation
