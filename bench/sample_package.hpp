// A copy of the bundled sample package in a fresh temporary directory, removed at the end, the
// whole-file edits the benchmarks make to it, and the process's resident memory figures.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pelvane::bench {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Resident memory in kB from /proc/self/status ("VmRSS" now, "VmHWM" the peak).
inline long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.starts_with(prefix)) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SamplePackage {
  public:
    SamplePackage() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = std::filesystem::path(pattern) / "pkg";
        std::filesystem::copy(std::filesystem::path(PELVANE_SOURCE_DIR) / "examples/ht-imp", path_);
    }
    ~SamplePackage() {
        std::error_code ignored;
        std::filesystem::remove_all(path_.parent_path(), ignored);
    }
    SamplePackage(const SamplePackage&) = delete;
    SamplePackage& operator=(const SamplePackage&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace pelvane::bench
