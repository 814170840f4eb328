// Flat directory listing and whole-file reads for local packages.
#include "core/storage/fs_storage.hpp"

#include <cerrno>
#include <filesystem>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvane::storage {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::expected<void, StorageError> require_file_scheme(const StorageUri& uri) {
    if (uri.scheme != Scheme::File) {
        return std::unexpected(
            StorageError::unsupported_scheme(std::string(scheme_name(uri.scheme))));
    }
    return {};
}

}  // namespace

std::expected<std::vector<Entry>, StorageError> FsStorage::list(const StorageUri& uri) {
    if (auto ok = require_file_scheme(uri); !ok) return std::unexpected(ok.error());

    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(uri.path, ec);
    const std::string dir = ec ? uri.path : canonical.string();

    std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
    if (!handle) return std::unexpected(StorageError::io(IoError::from_errno(errno)));
    const int dir_fd = dirfd(handle.get());

    std::vector<Entry> entries;
    while (true) {
        errno = 0;
        const dirent* item = readdir(handle.get());
        if (item == nullptr) {
            if (errno != 0) return std::unexpected(StorageError::io(IoError::from_errno(errno)));
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::unexpected(StorageError::io(IoError::from_errno(errno)));
        }
        std::string joined = dir;
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += name;
        // Kept as raw bytes: a name that is not UTF-8 must still open; it is shown with U+FFFD.
        entries.push_back(Entry{std::move(joined), static_cast<std::uint64_t>(info.st_size),
                                S_ISREG(info.st_mode)});
    }
    return entries;
}

std::expected<std::string, StorageError> FsStorage::read_to_string(const StorageUri& uri) {
    if (auto ok = require_file_scheme(uri); !ok) return std::unexpected(ok.error());

    // Non-blocking open: a pipe put where a listed file was must not hang the read.
    const int fd = open(uri.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(StorageError::io(IoError::from_errno(errno)));
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) ||
        S_ISSOCK(info.st_mode)) {
        close(fd);
        return std::unexpected(StorageError::io(IoError::from_errno(EINVAL)));
    }
    std::string contents;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return std::unexpected(StorageError::io(IoError::from_errno(err)));
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!is_valid_utf8(contents)) {
        return std::unexpected(
            StorageError::backend("non-UTF-8 contents: " + to_utf8_lossy(uri.path)));
    }
    return contents;
}

}  // namespace pelvane::storage
