// Test helpers for trees whose paths run past what a path may be: files written and trees
// emptied through directory descriptors, a level at a time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::storage::testing {

// The components of a "/"-separated path that name something.
inline std::vector<std::string> components_of(const std::string& path) {
    std::vector<std::string> components;
    std::string component;
    for (const char c : path + "/") {
        if (c != '/') {
            component += c;
            continue;
        }
        if (!component.empty() && component != ".") components.push_back(component);
        component.clear();
    }
    return components;
}

namespace detail {

// The folder that holds `relative` below `root`, made on the way from descriptors; -1 when a
// step fails.
inline int holder_of(const std::filesystem::path& root,
                     const std::vector<std::string>& components) {
    int fd = ::open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (std::size_t i = 0; fd >= 0 && i + 1 < components.size(); ++i) {
        ::mkdirat(fd, components[i].c_str(), 0755);
        const int next = ::openat(fd, components[i].c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

}  // namespace detail

// Makes a symbolic link at `relative` below `root` to `target`, its folders made as write_below
// makes them; false when any step fails.
inline bool link_below(const std::filesystem::path& root, const std::string& relative,
                       const std::string& target) {
    const auto components = components_of(relative);
    if (components.empty()) return false;
    const int fd = detail::holder_of(root, components);
    if (fd < 0) return false;
    const bool made = ::symlinkat(target.c_str(), fd, components.back().c_str()) == 0;
    ::close(fd);
    return made;
}

// Writes `bytes` at `relative` below `root`, making its folders on the way from descriptors;
// false when any step fails.
inline bool write_below(const std::filesystem::path& root, const std::string& relative,
                        const std::string& bytes) {
    const auto components = components_of(relative);
    if (components.empty()) return false;
    const int fd = detail::holder_of(root, components);
    if (fd < 0) return false;
    const int file =
        ::openat(fd, components.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) return false;
    const bool written =
        ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(file);
    return written;
}

namespace detail {

// The entries of the directory `fd` (the descriptor stays open), each with whether it is a
// folder.
inline std::vector<std::pair<std::string, bool>> entries_of(int fd) {
    std::vector<std::pair<std::string, bool>> entries;
    DIR* dir = ::fdopendir(::dup(fd));
    if (dir == nullptr) return entries;
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type == DT_DIR);
    }
    ::closedir(dir);
    return entries;
}

}  // namespace detail

// Removes everything below `root` with a few descriptors, whatever the depth: each folder's
// subfolders are moved up to `root` before the folder goes.
inline void empty_folder(const std::filesystem::path& root) {
    const int top = ::open(root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (top < 0) return;
    std::size_t lifted = 0;
    for (auto entries = detail::entries_of(top); !entries.empty();
         entries = detail::entries_of(top)) {
        for (const auto& [name, folder] : entries) {
            if (!folder) {
                ::unlinkat(top, name.c_str(), 0);
                continue;
            }
            const int fd = ::openat(top, name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            for (const auto& [child, child_folder] : detail::entries_of(fd)) {
                if (!child_folder) {
                    ::unlinkat(fd, child.c_str(), 0);
                    continue;
                }
                const std::string up = "lifted-" + std::to_string(lifted++);
                ::renameat(fd, child.c_str(), top, up.c_str());
            }
            ::close(fd);
            ::unlinkat(top, name.c_str(), AT_REMOVEDIR);
        }
    }
    ::close(top);
}

}  // namespace pelvane::storage::testing
