// The local back end: one directory level, entries examined without following links.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/storage/package_folder.hpp"
#include "core/storage/storage.hpp"

namespace pelvane::storage {

// The whole regular file at `path` as UTF-8 text, refused when it holds more than `limit` bytes:
// by its reported size before anything is read, and again while reading, for a file that grows
// or reports no size. With `moved`, it is set when the file's size, modification or change time
// moved while it was read, or its path names another file (or none) afterwards: the text is
// then of no one version of the file.
std::expected<std::string, StorageError> read_file_to_string(const std::string& path,
                                                             std::uint64_t limit,
                                                             bool* moved = nullptr);

// The text of the Backend error by which read_regular_file_to_string refuses what is not a
// regular file.
inline constexpr std::string_view kNotARegularFile = "not a regular file";

// The same for a file that must be a regular one: whatever the path leads to is opened without
// blocking and, unless it is then a regular file, refused with kNotARegularFile.
std::expected<std::string, StorageError> read_regular_file_to_string(const std::string& path,
                                                                     std::uint64_t limit,
                                                                     bool* moved = nullptr);

// A seam that only tests set: called with the path once a file's bytes are read and before it is
// checked for having moved. Null (the default) calls nothing; the caller keeps it alive.
void set_file_read_test_hook(const std::function<void(const std::string&)>* hook);

// The same two reads of `path` opened below `folder` where it lies there, so that the folder's
// own path counts toward no limit.
std::expected<std::string, StorageError> read_file_to_string(const PackageFolder& folder,
                                                             const std::string& path,
                                                             std::uint64_t limit,
                                                             bool* moved = nullptr);
std::expected<std::string, StorageError> read_regular_file_to_string(const PackageFolder& folder,
                                                                     const std::string& path,
                                                                     std::uint64_t limit,
                                                                     bool* moved = nullptr);

// True when an OS error of a lookup means the name names no file: missing, a dangling link, a
// link loop, a path through a file, a name the system refuses as too long.
bool names_no_file(int os_error);

// True when `path` equals `root` or lies below it, component by component.
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root);

// Reads at most kMaxXmlDocumentBytes.
class FsStorage final : public Storage {
  public:
    std::expected<std::vector<Entry>, StorageError> list(const StorageUri& uri) override;
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override;
};

}  // namespace pelvane::storage
