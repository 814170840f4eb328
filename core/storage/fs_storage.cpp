// Flat directory listing and whole-file reads for local packages.
#include "core/storage/fs_storage.hpp"

#include "core/storage/read_whole.hpp"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvane::storage {

namespace {

// Deleter that lets a unique_ptr close the directory stream on every return path.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Deleter that closes the descriptor the pointer points at. The pointer is the address of a local,
// so the guard must not outlive that local.
struct FdCloser {
    void operator()(const int* fd) const { close(*fd); }
};

// The path goes through to_utf8_lossy, so a name that is not UTF-8 still yields a valid message.
StorageError too_large(const std::string& path, std::uint64_t limit) {
    return StorageError::backend(fmt::format("larger than the {}-byte limit for XML documents: {}",
                                             limit, to_utf8_lossy(path)));
}

std::expected<void, StorageError> require_file_scheme(const StorageUri& uri) {
    if (uri.scheme != Scheme::File) {
        return std::unexpected(
            StorageError::unsupported_scheme(std::string(scheme_name(uri.scheme))));
    }
    return {};
}

}  // namespace

// Lists one directory level, without recursion. If canonicalization fails, the path is used as
// given, so that opendir reports the real errno.
std::expected<std::vector<Entry>, StorageError> FsStorage::list(const StorageUri& uri) {
    if (auto ok = require_file_scheme(uri); !ok) return std::unexpected(ok.error());

    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(uri.path, ec);
    const std::string dir = ec ? uri.path : canonical.string();

    std::unique_ptr<DIR, DirCloser> handle(opendir(dir.c_str()));
    if (!handle) return std::unexpected(StorageError::io(IoError::from_errno(errno)));
    // Names are then looked up relative to the open directory, so the path is not resolved again
    // for each entry.
    const int dir_fd = dirfd(handle.get());

    std::vector<Entry> entries;
    while (true) {
        // readdir returns null both at the end and on error, so errno is cleared first to tell the
        // two apart.
        errno = 0;
        const dirent* item = readdir(handle.get());
        if (item == nullptr) {
            if (errno != 0) return std::unexpected(StorageError::io(IoError::from_errno(errno)));
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW describes a link as itself: its size is the link's own, and it is
        // not reported as a regular file.
        if (fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::unexpected(StorageError::io(IoError::from_errno(errno)));
        }
        std::string joined = dir;
        // A slash is added only when one is missing, so "/pkg" with "a.xml" gives "/pkg/a.xml" and
        // "/" with "a" gives "/a".
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += name;
        // Kept as raw bytes: a name that is not UTF-8 must still open; it is shown with U+FFFD.
        entries.push_back(Entry{std::move(joined), static_cast<std::uint64_t>(info.st_size),
                                S_ISREG(info.st_mode)});
    }
    return entries;
}

namespace {

// Null when no hook is set. The release store in set_file_read_test_hook pairs with the acquire
// load in read_opened. The caller owns the function.
std::atomic<const std::function<void(const std::string&)>*> read_test_hook = nullptr;

// Both seconds and nanoseconds must match, so changes within one second still count.
bool same_moment(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file read through `fd` stayed as `before` describes it while it was read, and
// `path` still names it.
bool stayed_put(int fd, const PackageFolder& folder, const std::string& path,
                const struct stat& before) {
    // Through the descriptor, the size, modification time and change time must be unchanged. The
    // path must also still resolve to the same device and inode.
    struct stat after {};
    if (fstat(fd, &after) != 0 || after.st_size != before.st_size ||
        !same_moment(after.st_mtim, before.st_mtim) || !same_moment(after.st_ctim, before.st_ctim))
        return false;
    const auto named = folder.stat(path);
    return named && named->st_dev == before.st_dev && named->st_ino == before.st_ino;
}

// Shared by the four reading functions. moved may be null when the caller does not ask whether the
// file changed.
std::expected<std::string, StorageError> read_opened(const PackageFolder& folder,
                                                     const std::string& path, std::uint64_t limit,
                                                     bool regular_only, bool* moved) {
    // Non-blocking open: a pipe put where a listed file was must not hang the read.
    const auto opened = folder.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!opened) return std::unexpected(StorageError::io(IoError::from_errno(opened.error())));
    const int fd = *opened;
    // The guard closes the descriptor on every return below.
    const std::unique_ptr<const int, FdCloser> closer(&fd);
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return std::unexpected(StorageError::io(IoError::from_errno(EINVAL)));
    if (regular_only && !S_ISREG(info.st_mode)) {
        return std::unexpected(StorageError::backend(std::string(kNotARegularFile)));
    }
    // Pipes, character devices and sockets are refused even when any type is allowed. Other types
    // go on to read_whole.
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        return std::unexpected(StorageError::io(IoError::from_errno(EINVAL)));
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
        return std::unexpected(too_large(path, limit));
    }
    // The reported size is within the limit here, so it may size the buffer.
    const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    auto read = read_whole(fd, limit, size);
    if (!read) {
        // read_whole can exceed the limit when a file grows after fstat, and this is reported the
        // same way as an oversized file.
        if (read.error().kind == ReadWholeError::Kind::TooLarge)
            return std::unexpected(too_large(path, limit));
        return std::unexpected(StorageError::io(IoError::from_errno(read.error().error_number)));
    }
    std::string& contents = *read;
    // The hook runs between the read and the stayed_put check, so a test can change the file in
    // that window.
    if (const auto* hook = read_test_hook.load(std::memory_order_acquire)) (*hook)(path);
    // moved is set before the UTF-8 check, so the caller learns of a change even when the contents
    // are refused.
    if (moved != nullptr) *moved = !stayed_put(fd, folder, path, info);
    if (!is_valid_utf8(contents)) {
        return std::unexpected(StorageError::backend("non-UTF-8 contents: " + to_utf8_lossy(path)));
    }
    return std::move(contents);
}

}  // namespace

std::expected<std::string, StorageError> read_file_to_string(const std::string& path,
                                                             std::uint64_t limit, bool* moved) {
    return read_opened(PackageFolder(), path, limit, false, moved);
}

std::expected<std::string, StorageError> read_regular_file_to_string(const std::string& path,
                                                                     std::uint64_t limit,
                                                                     bool* moved) {
    return read_opened(PackageFolder(), path, limit, true, moved);
}

std::expected<std::string, StorageError> read_file_to_string(const PackageFolder& folder,
                                                             const std::string& path,
                                                             std::uint64_t limit, bool* moved) {
    return read_opened(folder, path, limit, false, moved);
}

std::expected<std::string, StorageError> read_regular_file_to_string(const PackageFolder& folder,
                                                                     const std::string& path,
                                                                     std::uint64_t limit,
                                                                     bool* moved) {
    return read_opened(folder, path, limit, true, moved);
}

// Only file URIs are read, up to kMaxXmlDocumentBytes, and without asking whether the file moved.
std::expected<std::string, StorageError> FsStorage::read_to_string(const StorageUri& uri) {
    if (auto ok = require_file_scheme(uri); !ok) return std::unexpected(ok.error());
    return read_file_to_string(uri.path, kMaxXmlDocumentBytes);
}

void set_file_read_test_hook(const std::function<void(const std::string&)>* hook) {
    read_test_hook.store(hook, std::memory_order_release);
}

// Errors meaning the path does not lead to a file at all, as opposed to other open or stat
// failures.
bool names_no_file(int os_error) {
    return os_error == ENOENT || os_error == ENOTDIR || os_error == ELOOP ||
           os_error == ENAMETOOLONG;
}

// Compares whole components, so "/a/bc" does not lie under "/a/b". Empty components of the root
// are skipped, so a trailing separator on the root does not matter. No lexical normalization is
// done.
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
        ++p;
    }
    return true;
}

}  // namespace pelvane::storage
