// Buffered positional reads (pread), so seeking costs nothing until bytes are wanted.
#include "mxf/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace pelvane::mxf {
namespace {

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "directory";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

}  // namespace

std::expected<FileReader, IoError> FileReader::open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps open() of a FIFO without writer from hanging; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(IoError::from_errno(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(IoError::from_errno(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(
            IoError{0, fmt::format("not a regular file ({})", file_kind(info.st_mode))});
    }
    FileReader reader;
    reader.fd_ = fd;
    reader.size_ = static_cast<std::uint64_t>(info.st_size);
    reader.buffer_.resize(kBufferSize);
    return reader;
}

FileReader FileReader::from_memory(std::span<const std::uint8_t> data) {
    FileReader reader;
    reader.memory_ = data;
    reader.size_ = data.size();
    return reader;
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      memory_(other.memory_),
      size_(other.size_),
      position_(other.position_),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_),
      buffer_length_(std::exchange(other.buffer_length_, 0)),
      fetched_(other.fetched_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        memory_ = other.memory_;
        size_ = other.size_;
        position_ = other.position_;
        buffer_ = std::move(other.buffer_);
        buffer_offset_ = other.buffer_offset_;
        buffer_length_ = std::exchange(other.buffer_length_, 0);
        fetched_ = other.fetched_;
    }
    return *this;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, IoError> FileReader::fetch(std::uint64_t offset,
                                                      std::span<std::uint8_t> out) {
    if (fd_ < 0) {
        if (offset >= memory_.size()) return 0;
        const auto count = std::min<std::uint64_t>(out.size(), memory_.size() - offset);
        std::memcpy(out.data(), memory_.data() + offset, count);
        fetched_ += count;
        return static_cast<std::size_t>(count);
    }
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    for (;;) {
        const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(IoError::from_errno(errno));
        fetched_ += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::expected<std::size_t, IoError> FileReader::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = position_;
        if (at >= buffer_offset_ && at < buffer_offset_ + buffer_length_) {
            const auto skip = static_cast<std::size_t>(at - buffer_offset_);
            const std::size_t count = std::min(out.size() - done, buffer_length_ - skip);
            std::memcpy(out.data() + done, buffer_.data() + skip, count);
            done += count;
            position_ += count;
            continue;
        }
        const auto rest = out.subspan(done);
        if (fd_ < 0 || rest.size() >= buffer_.size()) {
            // Large reads (and memory) bypass the buffer.
            auto n = fetch(at, rest);
            if (!n) return std::unexpected(n.error());
            if (*n == 0) break;
            done += *n;
            position_ += *n;
            continue;
        }
        auto n = fetch(at, buffer_);
        if (!n) return std::unexpected(n.error());
        buffer_offset_ = at;
        buffer_length_ = *n;
        if (*n == 0) break;
    }
    return done;
}

std::expected<void, IoError> FileReader::read_exact(std::span<std::uint8_t> out) {
    auto n = read(out);
    if (!n) return std::unexpected(n.error());
    if (*n < out.size()) return std::unexpected(IoError::unexpected_eof());
    return {};
}

}  // namespace pelvane::mxf
