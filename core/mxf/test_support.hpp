// Helpers of this folder's tests: fixture paths, a scratch directory, and a report's findings
// flattened into comparable lines.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/diagnostics/report.hpp"

namespace pelvane::mxf_checks::testing {

inline std::filesystem::path testdata(const std::string& name) {
    return std::filesystem::path(PELVANE_SOURCE_DIR) / "core/mxf/testdata" / name;
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ScratchDir {
  public:
    ScratchDir() {
        static std::atomic<int> counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("pelvane-mxf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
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

    std::filesystem::path write(const std::string& name, const Bytes& content) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

// "Severity code" for every finding, in the report's list order (critical, errors, warnings,
// info), so a test states what a file draws in one line per finding.
inline std::vector<std::string> codes(const diagnostics::ValidationReport& report) {
    std::vector<std::string> out;
    const auto add = [&](const std::vector<diagnostics::ValidationIssue>& list, const char* word) {
        for (const auto& issue : list) out.push_back(std::string(word) + " " + issue.code);
    };
    add(report.critical, "Critical");
    add(report.errors, "Error");
    add(report.warnings, "Warning");
    add(report.info, "Info");
    return out;
}

inline std::vector<const diagnostics::ValidationIssue*> all_findings(
    const diagnostics::ValidationReport& report) {
    std::vector<const diagnostics::ValidationIssue*> out;
    for (const auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (const auto& issue : *list) out.push_back(&issue);
    }
    return out;
}

}  // namespace pelvane::mxf_checks::testing
