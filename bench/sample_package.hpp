// A copy of the bundled sample package in a fresh temporary directory, removed at the end, and
// the whole-file edits the benchmarks make to it.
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
