// Lookups below a folder's descriptor: openat2 with RESOLVE_BENEATH for the common case, and for
// a link the kernel will not follow beneath (an absolute one, or one that climbs out and back
// in) the link's own target, resolved by the system.
#include "core/storage/package_folder.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "core/storage/fs_storage.hpp"

namespace pelvane::storage {
namespace {

// The most links one lookup follows, as the kernel's own limit.
constexpr int kMaxLinks = 40;

// Sole owner of one descriptor, closed on destruction or when another is moved over it. An empty
// value (-1) is read by the callers below as "still at `dir_fd`". It has no copies, because the
// moves are user-declared.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Self-move is skipped so that the descriptor it would keep is not closed.
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_ = -1;
};

// openat2 beneath `dir_fd`: a descriptor, or -1 with errno set. Where the kernel has no openat2,
// a plain openat, which still starts from the descriptor.
int openat_beneath(int dir_fd, std::string_view relative, int flags) {
    // An empty relative name opens the directory itself through ".".
    const std::string name = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // With RESOLVE_BENEATH the kernel fails with EXDEV on any step out of `dir_fd`, such as an
    // absolute link or ".." above it; `open_below` takes that errno as the cue to walk.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dir_fd, name.c_str(), &how, sizeof how);
    // Only ENOSYS falls back; the plain `openat` starts from the descriptor but no longer keeps
    // the lookup beneath it.
    if (fd < 0 && errno == ENOSYS) return ::openat(dir_fd, name.c_str(), flags | O_CLOEXEC);
    return static_cast<int>(fd);
}

// Puts the components of `path` that name something (empty and "." ones dropped) in front of
// `pending`, in their order.
void push_front_components(std::deque<std::string>& pending, std::string_view path) {
    // The components are collected first and inserted together so they keep their order. For
    // example, pending [c] with path "a/./b" becomes [a, b, c].
    std::vector<std::string> components;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") components.emplace_back(component);
        start = end + 1;
    }
    pending.insert(pending.begin(), components.begin(), components.end());
}

// The empty list gives "", which Resolution uses for the folder itself.
std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}

// An error for which `names_no_file` holds becomes NoFile. The exception is ENAMETOOLONG after
// leaving the folder: there the path was built on an absolute start, so it becomes Failed with
// `left` set.
Resolution looked_up(int error, bool left) {
    if (names_no_file(error) && !(left && error == ENAMETOOLONG))
        return Resolution{Resolution::Kind::NoFile, {}, error};
    return Resolution{Resolution::Kind::Failed, {}, error, left};
}

// A lookup that leaves the directory: `path` (absolute) resolved by the system, inside when it
// lands under the directory's canonical path.
Resolution resolve_outside(const std::string& dir_path, std::string path,
                           const std::deque<std::string>& pending) {
    // Whatever was still to walk after the link or ".." is appended, so the system resolves the
    // rest from the new start.
    for (const auto& component : pending) path += "/" + component;
    std::error_code ec;
    // `canonical` follows every link and fails on a missing target, so a dangling link reached
    // outside reports its error with `left` set.
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) return looked_up(ec.value(), true);
    // The folder is canonicalised too, so a target that reaches it by another spelling still
    // counts as Inside. If this step fails, the result is Outside.
    const std::filesystem::path folder = std::filesystem::canonical(dir_path, ec);
    if (!ec && lies_under(canonical, folder)) {
        std::string inside = canonical.lexically_relative(folder).native();
        // `lexically_relative` gives "." for the folder itself, where Inside uses "".
        if (inside == ".") inside.clear();
        return Resolution{Resolution::Kind::Inside, std::move(inside)};
    }
    return Resolution{Resolution::Kind::Outside, canonical.native()};
}

// The directory `components` below `dir_fd`, reopened from it one level at a time; an empty
// descriptor for `dir_fd` itself.
std::expected<Descriptor, int> reopen(int dir_fd, const std::vector<std::string>& components) {
    // The walk goes back down from `dir_fd` through the kept components rather than opening a
    // parent. With O_NOFOLLOW and O_DIRECTORY, each component must still be a real folder, or the
    // error is returned.
    Descriptor current;
    for (const auto& component : components) {
        const int next = ::openat(current.get() >= 0 ? current.get() : dir_fd, component.c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::unexpected(errno);
        current = Descriptor(next);
    }
    return current;
}

std::expected<std::string, int> read_link(int dir_fd, const std::string& name) {
    // `readlinkat` neither terminates nor reports truncation, so a result that fills the buffer
    // may be cut short. The buffer then doubles and the read repeats; a 300-byte target fills 256
    // and then fits in 512.
    std::string target(256, '\0');
    while (true) {
        const ssize_t length = ::readlinkat(dir_fd, name.c_str(), target.data(), target.size());
        if (length < 0) return std::unexpected(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// open(2) below the directory with `flags`, a link that leaves it resolved by resolve_below.
std::expected<int, int> open_below(int dir_fd, const std::string& dir_path,
                                   std::string_view relative, int flags) {
    const int fd = openat_beneath(dir_fd, relative, flags);
    if (fd >= 0) return fd;
    // Only EXDEV, the kernel refusing to leave the folder, goes on to the walk; any other error
    // from the fast path is final.
    if (errno != EXDEV) return std::unexpected(errno);
    // Without following the last component, only the folder that holds it is resolved.
    const bool follow_last = (flags & O_NOFOLLOW) == 0;
    // With O_NOFOLLOW the last component is split off: "a/b/link/" resolves "a/b" and then opens
    // "link" there, so a final link is opened rather than followed.
    std::string_view resolved_part = relative;
    std::string last;
    if (!follow_last) {
        while (resolved_part.ends_with('/')) resolved_part.remove_suffix(1);
        const auto slash = resolved_part.rfind('/');
        last = std::string(slash == std::string_view::npos ? resolved_part
                                                           : resolved_part.substr(slash + 1));
        resolved_part =
            slash == std::string_view::npos ? std::string_view() : resolved_part.substr(0, slash);
    }
    Resolution resolution = resolve_below(dir_fd, dir_path, resolved_part);
    std::string path = std::move(resolution.path);
    // Puts the last component back; when there is no holder part, the path is the name alone.
    if (!last.empty()) path += path.empty() ? last : "/" + last;
    switch (resolution.kind) {
        case Resolution::Kind::Inside: {
            // The resolved path has no link left before its last component, so it opens beneath
            // again without EXDEV.
            const int inside = openat_beneath(dir_fd, path, flags);
            if (inside < 0) return std::unexpected(errno);
            return inside;
        }
        case Resolution::Kind::Outside: {
            // Outside results are opened by their canonical path with the plain system call.
            const int outside = ::open(path.c_str(), flags | O_CLOEXEC);
            if (outside < 0) return std::unexpected(errno);
            return outside;
        }
        case Resolution::Kind::NoFile:
        case Resolution::Kind::Failed:
            break;
    }
    // NoFile and Failed both return the error the walk recorded.
    return std::unexpected(resolution.error);
}

// Takes ownership of the opened descriptor, so it is closed whether `fstat` succeeds or not.
std::expected<struct stat, int> stat_of(std::expected<int, int> fd) {
    if (!fd) return std::unexpected(fd.error());
    const Descriptor owned(*fd);
    struct stat info {};
    if (::fstat(owned.get(), &info) != 0) return std::unexpected(errno);
    return info;
}

}  // namespace

// Walks a queue of pending names with one descriptor on the current folder. A relative link's
// target is spliced in front of the queue, so it continues from the link's own folder. `done`
// keeps the real names walked, which is both the Inside result and how ".." backs up.
Resolution resolve_below(int dir_fd, const std::string& dir_path, std::string_view relative) {
    std::deque<std::string> pending;
    push_front_components(pending, relative);
    std::vector<std::string> done;
    Descriptor current;  // empty: `dir_fd` itself
    int links = 0;
    const auto here = [&] { return current.get() >= 0 ? current.get() : dir_fd; };
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            // With nothing done, ".." climbs above the folder, so the rest goes to the system from
            // `dir_path` + "/..". Otherwise one step is dropped and the folder is reopened from
            // `dir_fd`.
            if (done.empty()) return resolve_outside(dir_path, dir_path + "/..", pending);
            done.pop_back();
            auto reopened = reopen(dir_fd, done);
            if (!reopened) return looked_up(reopened.error(), false);
            current = std::move(*reopened);
            continue;
        }
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link show as a link, so it is handled here and not by the
        // kernel.
        if (::fstatat(here(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return looked_up(errno, false);
        if (S_ISLNK(info.st_mode)) {
            // The count covers every link followed in this lookup, so a link to itself ends in
            // ELOOP on the forty-first round.
            if (++links > kMaxLinks) return looked_up(ELOOP, false);
            auto target = read_link(here(), name);
            if (!target) return looked_up(target.error(), false);
            // An absolute target is handed to the system together with the rest of the queue.
            if (target->starts_with('/')) return resolve_outside(dir_path, *target, pending);
            push_front_components(pending, *target);
            continue;
        }
        done.push_back(std::move(name));
        // The last name is neither required to be a folder nor opened, so a file or a missing type
        // ends the walk here.
        if (pending.empty()) break;
        // A non-folder with names still pending fails this way: "in.mxf/x" gives ENOTDIR.
        if (!S_ISDIR(info.st_mode)) return looked_up(ENOTDIR, false);
        // The stat above has already ruled out a link, so this only moves the descriptor one level
        // down.
        const int next =
            ::openat(here(), done.back().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return looked_up(errno, false);
        current = Descriptor(next);
    }
    return Resolution{Resolution::Kind::Inside, joined(done)};
}

std::expected<struct stat, int> stat_below(int dir_fd, const std::string& dir_path,
                                           std::string_view relative, bool follow_last) {
    // O_PATH needs no read permission, and with O_NOFOLLOW it yields the link itself, so `fstat`
    // then acts as `lstat`.
    return stat_of(open_below(dir_fd, dir_path, relative, O_PATH | (follow_last ? 0 : O_NOFOLLOW)));
}

// An empty root opens nothing, and a failed open also leaves `fd_` at -1; `below` then finds
// nothing, so each path goes to the system as given.
PackageFolder::PackageFolder(const std::filesystem::path& root)
    : root_(root.native()),
      fd_(root_.empty() ? -1 : ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

PackageFolder::PackageFolder(PackageFolder&& other) noexcept
    : root_(std::move(other.root_)), fd_(std::exchange(other.fd_, -1)) {}

PackageFolder& PackageFolder::operator=(PackageFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        root_ = std::move(other.root_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PackageFolder::~PackageFolder() {
    if (fd_ >= 0) ::close(fd_);
}

// Trailing slashes are trimmed for the prefix test, and the next byte must be "/": with root
// "/r/", "/r/a" gives "a", while "/rx/a" gives none.
std::optional<std::string_view> PackageFolder::below(std::string_view path) const {
    if (fd_ < 0) return std::nullopt;
    std::string_view base = root_;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (path == base || path == root_) return std::string_view();
    if (!path.starts_with(base) || path.size() <= base.size() || path[base.size()] != '/')
        return std::nullopt;
    return path.substr(base.size() + 1);
}

std::expected<int, int> PackageFolder::open(const std::string& path, int flags) const {
    // Only paths below the folder go through its descriptor; any other path is opened as given.
    if (const auto relative = below(path)) return open_below(fd_, root_, *relative, flags);
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return fd;
}

std::expected<struct stat, int> PackageFolder::stat(const std::string& path,
                                                    bool follow_last) const {
    // Paths below the folder use the descriptor lookup; elsewhere this is `stat` or `lstat` by
    // `follow_last`.
    if (const auto relative = below(path)) return stat_below(fd_, root_, *relative, follow_last);
    struct stat info {};
    const int failed = follow_last ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (failed != 0) return std::unexpected(errno);
    return info;
}

Resolution PackageFolder::resolve(std::string_view relative) const {
    return resolve_below(fd_, root_, relative);
}

}  // namespace pelvane::storage
