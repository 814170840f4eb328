// Helpers shared by this folder's tests: a scratch directory, file writing and the hashing
// loop's test seams.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/validation/hash_test_hooks.hpp"

namespace pelvane::validation::testing {

class ScratchDir {
  public:
    ScratchDir() {
        static std::atomic<int> counter = 0;
        path_ =
            std::filesystem::temp_directory_path() /
            ("pelvane-validation-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, std::string_view content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

// A file as a package would hold it: written some time before the run, so that a write during
// the run gives it a new modification time even on a clock that ticks coarsely.
inline std::filesystem::path aged_file(const ScratchDir& dir, const std::string& name,
                                       std::string_view content) {
    const auto path = dir.write(name, content);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    return path;
}

// Installs the hashing loop's test seams for one scope.
class ScopedHooks {
  public:
    explicit ScopedHooks(HashTestHooks hooks) : hooks_(std::move(hooks)) {
        set_hash_test_hooks(&hooks_);
    }
    ~ScopedHooks() { set_hash_test_hooks(nullptr); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

  private:
    HashTestHooks hooks_;
};

}  // namespace pelvane::validation::testing
