// The hashing loop: open without blocking, check it is a regular file, read sequentially in
// 1 MiB pieces with one digest update each.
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
#include <future>
#include <new>
#include <system_error>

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

void free_buffer(std::byte* p) {
    std::free(p);
}

std::byte* allocate_buffer() {
    // Page alignment keeps the kernel's copy-out on whole pages.
    void* p = std::aligned_alloc(4096, kHashBufferSize);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(p);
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

FileHasher::FileHasher()
    : buffer_(allocate_buffer(), free_buffer), context_(std::make_unique<Context>()) {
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

std::optional<FileValidationError> FileHasher::verify(const DigestJob& job,
                                                      const HashFileHandle& progress) {
    const auto io_error = [&](std::string message) {
        return FileValidationError{
            FileValidationError::Io{job.asset_id, job.path, std::move(message)}};
    };

    // O_NONBLOCK keeps open() of a FIFO without writer from hanging; cleared again below.
    const FileDescriptor fd(::open(job.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return io_error(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io_error(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) {
        return io_error(fmt::format("not a regular file ({})", file_kind(info.st_mode)));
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
    auto* const buffer = reinterpret_cast<unsigned char*>(buffer_.get());
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, kHashBufferSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            return io_error(os_error_text(errno));
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx, buffer, static_cast<std::size_t>(n)) != 1) {
            return io_error("digest update failed");
        }
        progress.add_bytes(static_cast<std::uint64_t>(n));
    }
    return finish_digest(ctx, job);
}

constexpr const char* kChangedDuringRead =
    "the object changed during the read (its entity tag no longer matches)";

std::optional<FileValidationError> FileHasher::verify_object(const DigestJob& job,
                                                             const HashFileHandle& progress,
                                                             const ObjectSource& source,
                                                             const ObjectReadPlan& plan) {
    using Part = std::expected<storage::ObjectRange, ObjectReadFailure>;
    const auto io_error = [&](std::string message) {
        return FileValidationError{
            FileValidationError::Io{job.asset_id, job.path, std::move(message)}};
    };
    const auto read_failure = [&](const ObjectReadFailure& failure) {
        if (failure.kind == ObjectReadFailure::Kind::Missing)
            return FileValidationError{FileValidationError::MissingFile{job.asset_id, job.path}};
        return io_error(failure.message);
    };
    const std::uint64_t part_size = std::max<std::uint64_t>(plan.part_size, 1);
    const std::size_t in_flight_limit = std::max<std::size_t>(plan.parts_in_flight, 1);

    EVP_MD_CTX* ctx = context_->ctx;
    if (EVP_DigestInit_ex(ctx, digest_method(job.algorithm), nullptr) != 1) {
        return io_error("digest initialisation failed");
    }
    const auto hash = [&](const std::string& bytes) {
        if (EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1) return false;
        progress.add_bytes(bytes.size());
        return true;
    };

    // The first part tells the object's size and entity tag; every later part must be of the
    // same object, which If-Match asks the store to guarantee.
    Part first = source.read(job.object_key, 0, part_size, std::nullopt);
    if (!first) return read_failure(first.error());
    const std::uint64_t total = first->object_size;
    const std::string etag = first->etag;
    // A store that ignores Range answers with the whole object.
    if (first->bytes.size() != std::min(total, part_size) && first->bytes.size() != total) {
        return io_error("the object's first part arrived incomplete");
    }
    if (!hash(first->bytes)) return io_error("digest update failed");
    std::uint64_t next = first->bytes.size();
    first->bytes = std::string();

    std::optional<std::string> if_match;
    if (!etag.empty()) if_match = etag;
    std::deque<std::pair<std::uint64_t, std::future<Part>>> requested;  // (length, part)
    const auto request_next = [&] {
        const std::uint64_t offset = next;
        const std::uint64_t length = std::min(part_size, total - offset);
        next += length;
        requested.emplace_back(
            length, std::async(std::launch::async, [&source, &job, offset, length, if_match] {
                return source.read(job.object_key, offset, length, if_match);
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
                case ObjectReadFailure::Kind::Missing:
                    return io_error("the object was deleted during the read");
                case ObjectReadFailure::Kind::Changed:
                    return io_error(kChangedDuringRead);
                case ObjectReadFailure::Kind::Unreadable:
                    break;
            }
            return io_error(part.error().message);
        }
        if (part->object_size != total || (!etag.empty() && part->etag != etag)) {
            return io_error(kChangedDuringRead);
        }
        if (part->bytes.size() != length)
            return io_error("a part of the object arrived incomplete");
        if (!hash(part->bytes)) return io_error("digest update failed");
        if (next < total) request_next();
    }

    return finish_digest(ctx, job);
}

std::optional<FileValidationError> hash_file_task(const DigestJob& job,
                                                  const HashFileHandle& progress) {
    FileHasher hasher;
    return hasher.verify(job, progress);
}

}  // namespace pelvane::validation
