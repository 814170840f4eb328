// A package's folder held open as a directory: names inside it are looked up from its
// descriptor, so that the folder's own path counts toward no limit of the system's.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace pelvane::storage {

// What a name below a folder leads to, its links followed.
struct Resolution {
    enum class Kind {
        Inside,   // `path`: the file's path below the folder, no link left in it ("" the folder)
        Outside,  // `path`: the canonical path of what it leads to, out of the folder
        NoFile,   // `error`: the lookup found nothing (missing, a dangling link, a loop, ...)
        Failed,   // `error`: the lookup failed otherwise (a permission, an I/O error)
    };
    Kind kind = Kind::NoFile;
    std::string path{};
    int error = 0;
    // Failed: the lookup had followed a link out of the folder, so where it leads is unknown.
    bool left = false;
};

// Resolves `relative` below the directory `dir_fd`, whose path is `dir_path`, component by
// component from the descriptor. A link with an absolute target or one that climbs above the
// directory is resolved by the system from that target, and lies inside when its canonical path
// lies under the directory's.
Resolution resolve_below(int dir_fd, const std::string& dir_path, std::string_view relative);

// stat(2) of `relative` below `dir_fd` (lstat(2) when `follow_last` is false): beneath the
// directory, and where a link leaves it, as resolve_below resolves it.
std::expected<struct stat, int> stat_below(int dir_fd, const std::string& dir_path,
                                           std::string_view relative, bool follow_last = true);

class PackageFolder {
  public:
    // No folder: every path is looked up as given.
    PackageFolder() = default;
    // The folder at `root`; where it cannot be opened, paths are looked up as given.
    explicit PackageFolder(const std::filesystem::path& root);
    PackageFolder(PackageFolder&& other) noexcept;
    PackageFolder& operator=(PackageFolder&& other) noexcept;
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;
    ~PackageFolder();

    const std::string& root() const { return root_; }
    int fd() const { return fd_; }

    // The part of `path` below the folder ("" for the folder itself); none for a path that does
    // not lie below it, or when the folder is not open.
    std::optional<std::string_view> below(std::string_view path) const;

    // open(2) of `path` with `flags`: the new descriptor, or the system's error.
    std::expected<int, int> open(const std::string& path, int flags) const;
    // stat(2) of `path` (lstat(2) when `follow_last` is false), or the system's error.
    std::expected<struct stat, int> stat(const std::string& path, bool follow_last = true) const;
    // resolve_below for a name relative to the folder.
    Resolution resolve(std::string_view relative) const;

  private:
    std::string root_;
    int fd_ = -1;
};

}  // namespace pelvane::storage
