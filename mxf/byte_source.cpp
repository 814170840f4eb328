// Local files through pread, and bytes in memory.
#include "mxf/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace pelvane::mxf {
namespace {

// Only names the kind for the refusal message; every non-regular kind not listed here reads as
// "special file".
const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "directory";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

}  // namespace

std::expected<FileSource, IoError> FileSource::open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps open() of a FIFO without writer from hanging; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    return adopt(fd);
}

// Every refused descriptor is closed here, so a caller never closes `fd` after passing it. The
// size is taken from fstat once and is not refreshed later.
std::expected<FileSource, IoError> FileSource::adopt(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved first because close() may overwrite it.
        const int err = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(
            IoError{0, fmt::format("not a regular file ({})", file_kind(info.st_mode))});
    }
    return FileSource(fd, static_cast<std::uint64_t>(info.st_size));
}

// The moved-from source is left with -1, so its destructor closes nothing.
FileSource::FileSource(FileSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

// The old descriptor is closed before the new one is taken over; self-assignment is skipped so the
// descriptor is not closed under itself.
FileSource& FileSource::operator=(FileSource&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, IoError> FileSource::read_at(std::uint64_t offset,
                                                        std::span<std::uint8_t> out) {
    // An offset that cannot be passed as off_t reads as the end of the data (0 bytes) instead of
    // failing.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        // A read interrupted by a signal is simply retried. Any other failure reports the errno
        // that pread set.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(IoError::from_errno(errno));
        return static_cast<std::size_t>(n);
    }
}

std::optional<struct stat> FileSource::status() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::nullopt;
    return info;
}

std::expected<std::size_t, IoError> MemorySource::read_at(std::uint64_t offset,
                                                          std::span<std::uint8_t> out) {
    // Reading at or past the end gives 0. Otherwise the count is clamped: 10 bytes asked at offset
    // 95 of 100 copies 5.
    if (offset >= data_.size()) return 0;
    const auto count = std::min<std::uint64_t>(out.size(), data_.size() - offset);
    std::memcpy(out.data(), data_.data() + offset, count);
    return static_cast<std::size_t>(count);
}

}  // namespace pelvane::mxf
