// The readers of a package's documents: a local folder, an object-store folder, or texts in
// memory. A document that cannot be read is recorded with why; a read that failed is also
// warned about on standard error.
#include "core/package/document_reader.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/package/unicode_lower.hpp"
#include "core/storage/fs_storage.hpp"
#include "xml/quote.hpp"

namespace pelvane::package {

namespace {

// The last "/"-separated component of a location.
std::string_view name_of(std::string_view location) {
    const auto slash = location.rfind('/');
    return slash == std::string_view::npos ? location : location.substr(slash + 1);
}

// The path and the reason may hold any bytes of a file or object name: they are escaped so
// that none drives the terminal.
void warn(std::string_view location, std::string_view reason) {
    const std::string line = fmt::format("Warning: failed to read XML file {}: {}\n",
                                         xml::escape_outside_text(storage::to_utf8_lossy(location)),
                                         xml::escape_outside_text(storage::to_utf8_lossy(reason)));
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size() ||
        std::fflush(stderr) != 0) {
        std::abort();
    }
}

bool names_no_file(const storage::StorageError& error) {
    const auto* io = std::get_if<storage::StorageError::Io>(&error.value());
    return io != nullptr && storage::names_no_file(io->error.os_error);
}

// Files a read's outcome under its location; a failed read is warned about, except one that
// found no file there (gone since it was listed), which is what a missing document is.
void file_outcome(const std::string& location,
                  std::expected<std::string, storage::StorageError> outcome, XmlFiles& files) {
    if (!outcome && names_no_file(outcome.error())) {
        files.unreadable.insert_or_assign(location, std::string(kFileNotFound));
        return;
    }
    if (const auto* backend =
            outcome ? nullptr
                    : std::get_if<storage::StorageError::Backend>(&outcome.error().value());
        backend != nullptr && backend->text == storage::kNotARegularFile) {
        files.unreadable.insert_or_assign(location, backend->text);
        return;
    }
    if (!outcome) {
        const std::string reason = outcome.error().message();
        warn(location, reason);
        files.unreadable.insert_or_assign(location, reason);
        return;
    }
    files.insert_or_assign(location, std::move(*outcome));
}

constexpr std::string_view kNotRegular = "not a regular file";

bool already_had(const XmlFiles& files, const std::string& location) {
    return files.contains(location) || files.unreadable.contains(location);
}

std::vector<std::string> matching(const std::vector<std::string>& candidates,
                                  std::string_view name) {
    const std::string wanted = to_lower_full(name);
    std::vector<std::string> found;
    for (const auto& candidate : candidates) {
        if (to_lower_full(name_of(candidate)) == wanted) found.push_back(candidate);
    }
    std::ranges::sort(found);
    return found;
}

// "; packages below {location}: {folder}, ..." naming at most ten folders; empty for none.
std::string packages_below_note(std::string_view location,
                                const std::vector<std::string>& folders) {
    if (folders.empty()) return {};
    constexpr std::size_t kNamed = 10;
    std::string note = fmt::format("; packages below {}:", location);
    for (std::size_t i = 0; i < folders.size() && i < kNamed; ++i) {
        note += i == 0 ? " " : ", ";
        note += folders[i];
    }
    if (folders.size() > kNamed) note += fmt::format(", ... and {} more", folders.size() - kNamed);
    return note;
}

// A count with a comma between each group of three digits.
std::string with_thousands(std::size_t count) {
    std::string digits = std::to_string(count);
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// A directory's own path as the note shows it: lossy UTF-8, with a trailing "/".
std::string shown_folder(const std::string& path) {
    std::string shown = storage::to_utf8_lossy(path);
    if (!shown.ends_with('/')) shown += '/';
    return shown;
}

class MemoryDocuments final : public DocumentReader {
  public:
    explicit MemoryDocuments(XmlFiles files) : files_(std::move(files)) {
        std::vector<std::string> keys;
        for (const auto& [key, text] : files_) keys.push_back(key);
        for (const auto& [key, reason] : files_.unreadable) keys.push_back(key);
        std::optional<std::string> asset_map;
        std::size_t depth = 0;
        for (const auto& key : matching(keys, "ASSETMAP.xml")) {
            const auto key_depth = static_cast<std::size_t>(std::ranges::count(key, '/'));
            if (!asset_map || key_depth < depth) {
                asset_map = key;
                depth = key_depth;
            }
        }
        if (asset_map) {
            const auto slash = asset_map->rfind('/');
            if (slash != std::string::npos) folder_ = asset_map->substr(0, slash);
        }
        for (auto& key : keys) {
            const auto slash = key.rfind('/');
            const std::string_view directory = slash == std::string::npos
                                                   ? std::string_view()
                                                   : std::string_view(key).substr(0, slash);
            if (directory == folder_) own_entries_.push_back(std::move(key));
        }
    }

    std::filesystem::path root() const override {
        return folder_.starts_with('/') ? std::filesystem::path(folder_) : std::filesystem::path();
    }
    std::string object_location() const override {
        return folder_.starts_with("s3://") ? folder_ : std::string();
    }
    std::string folder_location() const override { return folder_; }
    std::vector<std::string> folder_entries(std::string_view name) const override {
        return matching(own_entries_, name);
    }
    void read(std::span<const std::string> locations, XmlFiles& files) override {
        for (const auto& location : locations) {
            if (already_had(files, location)) continue;
            if (auto text = files_.find(location); text != files_.end()) {
                files.insert_or_assign(location, std::move(text->second));
                files_.erase(text);
            } else if (auto reason = files_.unreadable.find(location);
                       reason != files_.unreadable.end()) {
                files.unreadable.insert_or_assign(location, reason->second);
            } else {
                files.unreadable.insert_or_assign(location, std::string(kFileNotFound));
            }
        }
    }

  private:
    XmlFiles files_;
    std::string folder_;
    std::vector<std::string> own_entries_;
};

class LocalDocuments final : public DocumentReader {
  public:
    LocalDocuments(std::filesystem::path root, std::vector<storage::Entry> entries)
        : root_(std::move(root)), folder_(root_) {
        for (auto& entry : entries) own_entries_.push_back(std::move(entry.path));
    }

    std::filesystem::path root() const override { return root_; }
    std::vector<std::string> folder_entries(std::string_view name) const override {
        return matching(own_entries_, name);
    }
    void read(std::span<const std::string> locations, XmlFiles& files) override {
        read_local(locations, files, false);
    }
    std::string missing_asset_map_note() const override {
        return local_packages_below(root_, kMaxPackagesBelowEntries);
    }
    void read_entries(std::span<const std::string> locations, XmlFiles& files) override {
        read_local(locations, files, true);
    }

  private:
    void read_local(std::span<const std::string> locations, XmlFiles& files, bool entries) {
        for (const auto& location : locations) {
            if (already_had(files, location)) continue;
            // A path kept with a trailing separator names no file (a folder, a name too long).
            if (location.ends_with('/')) {
                files.unreadable.insert_or_assign(location, std::string(kFileNotFound));
                continue;
            }
            if (entries) {
                read_entry(location, files);
                continue;
            }
            // A chunk's path was resolved with its links where it named a file; what is left
            // names no file, or is read as what it leads to.
            const auto info = folder_.stat(location);
            if (!info) {
                failed_lookup(location, info.error(), files);
                continue;
            }
            if (S_ISDIR(info->st_mode)) {
                files.unreadable.insert_or_assign(location, std::string(kFileNotFound));
                continue;
            }
            if (!S_ISREG(info->st_mode)) {
                files.unreadable.insert_or_assign(location, std::string(kNotRegular));
                continue;
            }
            bool moved = false;
            file_outcome(location,
                         storage::read_file_to_string(folder_, location,
                                                      storage::kMaxXmlDocumentBytes, &moved),
                         files);
            if (moved) files.moved.insert(location);
        }
    }

    // An entry of the folder's listing (the asset map, the volume index): a directory is "not a
    // regular file"; a symbolic link is read through when it leads to a regular file inside the
    // package's folder, and names no file when it leads nowhere. It keeps its own location.
    void read_entry(const std::string& location, XmlFiles& files) {
        const auto info = folder_.stat(location, false);
        if (!info) {
            failed_lookup(location, info.error(), files);
            return;
        }
        std::string target = location;
        if (S_ISLNK(info->st_mode)) {
            const auto name = folder_.below(location);
            const auto resolved =
                name ? folder_.resolve(*name)
                     : storage::Resolution{storage::Resolution::Kind::NoFile, {}, ENOENT};
            switch (resolved.kind) {
                case storage::Resolution::Kind::Inside:
                    target = (root_ / resolved.path).native();
                    break;
                case storage::Resolution::Kind::Outside:
                    files.unreadable.insert_or_assign(location, std::string(kNotRegular));
                    return;
                case storage::Resolution::Kind::NoFile:
                case storage::Resolution::Kind::Failed:
                    failed_lookup(location, resolved.error, files);
                    return;
            }
        } else if (!S_ISREG(info->st_mode)) {
            files.unreadable.insert_or_assign(location, std::string(kNotRegular));
            return;
        }
        file_outcome(
            location,
            storage::read_regular_file_to_string(folder_, target, storage::kMaxXmlDocumentBytes),
            files);
    }

    void failed_lookup(const std::string& location, int error, XmlFiles& files) {
        if (storage::names_no_file(error)) {
            files.unreadable.insert_or_assign(location, std::string(kFileNotFound));
            return;
        }
        file_outcome(
            location,
            std::unexpected(storage::StorageError::io(storage::IoError::from_errno(error))), files);
    }

    std::filesystem::path root_;
    storage::PackageFolder folder_;
    std::vector<std::string> own_entries_;
};

class ObjectDocuments final : public DocumentReader {
  public:
    ObjectDocuments(std::string bucket, std::string folder_key, const ObjectListing& listing,
                    std::unique_ptr<storage::Storage> storage)
        : bucket_(std::move(bucket)),
          folder_key_(std::move(folder_key)),
          listing_(listing),
          storage_(std::move(storage)) {}

    std::string object_location() const override {
        return folder_key_.empty() ? "s3://" + bucket_ : "s3://" + bucket_ + "/" + folder_key_;
    }

    std::vector<std::string> folder_entries(std::string_view name) const override {
        const std::string wanted = to_lower_full(name);
        const std::string prefix = folder_prefix();
        std::vector<std::string> found;
        for (auto it = listing_.lower_bound(prefix);
             it != listing_.end() && it->first.starts_with(prefix); ++it) {
            std::string_view rest = std::string_view(it->first).substr(prefix.size());
            // A key "NAME/..." under a NAME of no object of its own is the folder NAME, as a
            // local directory of that name is an entry of the folder.
            const auto slash = rest.find('/');
            if (slash != std::string_view::npos) rest = rest.substr(0, slash);
            if (rest.empty() || to_lower_full(rest) != wanted) continue;
            std::string location = location_of(it->first.substr(0, prefix.size() + rest.size()));
            if (found.empty() || found.back() != location) found.push_back(std::move(location));
        }
        std::ranges::sort(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    void read(std::span<const std::string> locations, XmlFiles& files) override {
        read_objects(locations, files, false);
    }
    void read_entries(std::span<const std::string> locations, XmlFiles& files) override {
        read_objects(locations, files, true);
    }

    void read_objects(std::span<const std::string> locations, XmlFiles& files, bool entries) {
        struct Job {
            const std::string* location;
            storage::StorageUri uri;
            std::optional<std::expected<std::string, storage::StorageError>> outcome;
            std::exception_ptr failure;
        };
        std::vector<Job> jobs;
        std::set<std::string_view> queued;
        const std::string scheme_and_bucket = "s3://" + bucket_ + "/";
        for (const auto& location : locations) {
            if (already_had(files, location) || !queued.insert(location).second) continue;
            const auto listed = location.starts_with(scheme_and_bucket)
                                    ? listing_.find(location.substr(scheme_and_bucket.size()))
                                    : listing_.end();
            if (listed == listing_.end()) {
                // An entry of the folder that is a key prefix only is a folder: not a regular
                // file, as a local directory entry is. A chunk path naming one names no file.
                const bool folder = entries && location.starts_with(scheme_and_bucket) &&
                                    holds_objects(location.substr(scheme_and_bucket.size()) + "/");
                files.unreadable.insert_or_assign(
                    location, std::string(folder ? kNotRegular : kFileNotFound));
                continue;
            }
            Job job{&location,
                    storage::StorageUri{listed->first, bucket_, storage::Scheme::S3},
                    std::nullopt,
                    {}};
            if (listed->second > storage::kMaxXmlDocumentBytes) {
                // Refused by the listed size, before anything is fetched or reserved.
                job.outcome.emplace(std::unexpected(storage::StorageError::backend(
                    fmt::format("larger than the {}-byte limit for XML documents: {}",
                                storage::kMaxXmlDocumentBytes, storage::to_utf8_lossy(location)))));
            }
            jobs.push_back(std::move(job));
        }
        run(jobs);
        for (auto& job : jobs) {
            if (job.failure) std::rethrow_exception(job.failure);
        }
        // The outcomes in the order asked, so the warnings are too.
        for (auto& job : jobs) file_outcome(*job.location, std::move(*job.outcome), files);
    }

    std::string missing_asset_map_note() const override {
        // The outermost asset maps below the folder, each folder once, in key order.
        const std::string prefix = folder_prefix();
        const std::string wanted = to_lower_full("ASSETMAP.xml");
        std::vector<std::string> folders;
        std::set<std::string, std::less<>> known;
        for (auto it = listing_.lower_bound(prefix);
             it != listing_.end() && it->first.starts_with(prefix); ++it) {
            const auto slash = it->first.rfind('/');
            if (slash == std::string::npos || slash < prefix.size()) continue;
            if (to_lower_full(std::string_view(it->first).substr(slash + 1)) != wanted) continue;
            std::string folder = it->first.substr(0, slash + 1);
            if (known.insert(folder).second) folders.push_back(std::move(folder));
        }
        const auto nested = [&](const std::string& folder) {
            for (auto slash = folder.find('/', prefix.size());
                 slash != std::string::npos && slash + 1 < folder.size();
                 slash = folder.find('/', slash + 1)) {
                if (known.contains(std::string_view(folder).substr(0, slash + 1))) return true;
            }
            return false;
        };
        std::erase_if(folders, nested);
        for (auto& folder : folders) folder = location_of(folder);
        return packages_below_note(location_of(prefix), folders);
    }

  private:
    bool holds_objects(const std::string& prefix) const {
        const auto it = listing_.lower_bound(prefix);
        return it != listing_.end() && it->first.starts_with(prefix);
    }
    std::string folder_prefix() const {
        return folder_key_.empty() ? std::string() : folder_key_ + "/";
    }
    std::string location_of(std::string_view key) const {
        return "s3://" + bucket_ + "/" + storage::to_utf8_lossy(key);
    }

    // Up to the storage's number of reads at once, the calling thread among the readers.
    template <typename Job>
    void run(std::vector<Job>& jobs) {
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++) {
                if (jobs[i].outcome) continue;  // refused already
                try {
                    jobs[i].outcome.emplace(storage_->read_to_string(jobs[i].uri));
                } catch (...) {
                    jobs[i].failure = std::current_exception();
                }
            }
        };
        const std::size_t helpers =
            std::min(std::max<std::size_t>(storage_->parallel_reads(), 1), jobs.size());
        std::vector<std::jthread> threads;
        for (std::size_t t = 1; t < helpers; ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer at once; the calling thread reads too
            }
        }
        work();
    }

    std::string bucket_;
    std::string folder_key_;
    const ObjectListing& listing_;
    std::unique_ptr<storage::Storage> storage_;
};

// What the folder's own read would take for its asset map: a regular file, or a link that leads
// to one inside the folder. The walk itself follows no link.
bool reads_as_asset_map(int folder_fd, const std::string& folder, const char* name,
                        unsigned char type) {
    struct stat info {};
    if (type != DT_LNK)
        return ::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    const auto resolved = storage::resolve_below(folder_fd, folder, name);
    if (resolved.kind != storage::Resolution::Kind::Inside) return false;
    const auto target = storage::stat_below(folder_fd, folder, resolved.path);
    return target && S_ISREG(target->st_mode);
}

// The folders of the packages-below walk, each opened from its parent's descriptor so that no
// path of theirs is ever looked up whole. A folder stays open while subfolders of it wait to be
// walked, but at most kOpenAtOnce of them at once: the shallowest are closed past that and
// opened again, from their nearest open ancestor, when a subfolder of theirs comes up.
class FolderTree {
  public:
    static constexpr std::size_t kOpenAtOnce = 32;

    explicit FolderTree(std::string root) { folders_.push_back(Folder{kNone, std::move(root)}); }
    ~FolderTree() {
        for (auto& folder : folders_) {
            if (folder.fd >= 0) ::close(folder.fd);
        }
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    static constexpr std::size_t kRoot = 0;

    // A subfolder `name` of `parent`, to be walked.
    std::size_t add(std::size_t parent, std::string name) {
        ++folders_[parent].waiting;
        folders_.push_back(Folder{parent, std::move(name)});
        return folders_.size() - 1;
    }

    // The folder's descriptor, or -1 when it cannot be opened. Its parent no longer waits for it.
    int open(std::size_t index) {
        const int fd = open_from_ancestor(index);
        if (index != kRoot) {
            const std::size_t parent = folders_[index].parent;
            if (--folders_[parent].waiting == 0) close(parent);
        }
        return fd;
    }

    // Done with the folder's own entries: closed unless subfolders of it wait.
    void listed(std::size_t index) {
        if (folders_[index].waiting == 0) close(index);
    }

    // The folder's path: the root's, then each name below it.
    std::string path(std::size_t index) const {
        std::vector<const std::string*> names;
        for (std::size_t at = index; at != kRoot; at = folders_[at].parent)
            names.push_back(&folders_[at].name);
        std::string path = folders_[kRoot].name;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            if (!path.ends_with('/')) path += '/';
            path += **name;
        }
        return path;
    }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Folder {
        std::size_t parent;
        std::string name;
        int fd = -1;
        std::size_t waiting = 0;  // subfolders not yet opened
    };

    int open_from_ancestor(std::size_t index) {
        if (folders_[index].fd >= 0) return folders_[index].fd;
        std::vector<std::size_t> chain;  // the folder, then each closed ancestor up
        std::size_t at = index;
        for (; at != kNone && folders_[at].fd < 0; at = folders_[at].parent) chain.push_back(at);
        for (auto next = chain.rbegin(); next != chain.rend(); ++next) {
            Folder& folder = folders_[*next];
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
            folder.fd = *next == kRoot ? ::open(folder.name.c_str(), flags)
                                       : ::openat(folders_[folder.parent].fd, folder.name.c_str(),
                                                  flags | O_NOFOLLOW);
            if (folder.fd < 0) return -1;
            if (*next != kRoot) opened_.push_back(*next);
            while (opened_.size() > kOpenAtOnce) close(opened_.front());
        }
        return folders_[index].fd;
    }

    void close(std::size_t index) {
        Folder& folder = folders_[index];
        if (index == kRoot || folder.fd < 0) return;
        ::close(folder.fd);
        folder.fd = -1;
        std::erase(opened_, index);
    }

    std::vector<Folder> folders_;
    // The folders open besides the root, shallowest first: all of them lie on the way to the
    // folder being walked.
    std::vector<std::size_t> opened_;
};

}  // namespace

std::string local_packages_below(const std::filesystem::path& folder, std::size_t max_entries) {
    const std::string wanted = to_lower_full("ASSETMAP.xml");
    const std::string root = folder.native();
    FolderTree tree(root);
    std::vector<std::size_t> pending{FolderTree::kRoot};
    std::vector<std::string> packages;
    std::size_t visited = 0;
    while (!pending.empty()) {
        const std::size_t directory = pending.back();
        pending.pop_back();
        const int fd = tree.open(directory);
        const int listed_fd = fd < 0 ? -1 : ::dup(fd);
        std::unique_ptr<DIR, int (*)(DIR*)> dir(listed_fd < 0 ? nullptr : ::fdopendir(listed_fd),
                                                ::closedir);
        if (!dir) {
            if (listed_fd >= 0) ::close(listed_fd);
            tree.listed(directory);
            continue;  // a folder that cannot be listed names no package
        }
        std::vector<std::string> subfolders;
        bool holds_asset_map = false;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++visited > max_entries) {
                return fmt::format("; packages below {}: not searched past {} entries",
                                   shown_folder(root), with_thousands(max_entries));
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                subfolders.emplace_back(name);
                continue;
            }
            if (directory == FolderTree::kRoot || holds_asset_map || to_lower_full(name) != wanted)
                continue;
            holds_asset_map = reads_as_asset_map(fd, tree.path(directory), entry->d_name, type);
        }
        dir.reset();
        // The outermost packages only: nothing below one is searched.
        if (holds_asset_map) {
            packages.push_back(shown_folder(tree.path(directory)));
        } else {
            for (auto& subfolder : subfolders)
                pending.push_back(tree.add(directory, std::move(subfolder)));
        }
        tree.listed(directory);
    }
    std::ranges::sort(packages);
    return packages_below_note(shown_folder(root), packages);
}

std::unique_ptr<DocumentReader> memory_documents(XmlFiles files) {
    return std::make_unique<MemoryDocuments>(std::move(files));
}

std::unique_ptr<DocumentReader> local_documents(std::filesystem::path root,
                                                std::vector<storage::Entry> entries) {
    return std::make_unique<LocalDocuments>(std::move(root), std::move(entries));
}

std::unique_ptr<DocumentReader> object_documents(std::string bucket, std::string folder_key,
                                                 const ObjectListing& listing,
                                                 std::unique_ptr<storage::Storage> storage) {
    return std::make_unique<ObjectDocuments>(std::move(bucket), std::move(folder_key), listing,
                                             std::move(storage));
}

}  // namespace pelvane::package
