// Helpers of this folder's tests: fixture paths, a scratch directory, a report's findings
// flattened into comparable lines, and a local report renamed for files read from elsewhere.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

inline std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline diagnostics::ValidationReport report_of(std::vector<diagnostics::ValidationIssue> findings) {
    auto report = diagnostics::ValidationReport::make();
    for (auto& issue : findings) report.add(std::move(issue));
    return report;
}

// The four lists and the flags; the time stamp differs from report to report.
inline bool same_findings(const diagnostics::ValidationReport& a,
                          const diagnostics::ValidationReport& b) {
    return a.critical == b.critical && a.errors == b.errors && a.warnings == b.warnings &&
           a.info == b.info && a.is_playable == b.is_playable && a.is_compliant == b.is_compliant;
}

// Every finding in one line, in report order, so a difference shows which finding it is.
inline std::vector<std::string> lines(const diagnostics::ValidationReport& report) {
    std::vector<std::string> out;
    for (const auto* issue : all_findings(report)) {
        std::string line = std::string(diagnostics::to_string(issue->severity)) + " " +
                           issue->code + " " + issue->message + " @" +
                           (issue->location.file ? issue->location.file->string() : "-");
        for (const auto& [key, value] : issue->context) line += " " + key + "=" + value;
        out.push_back(std::move(line));
    }
    return out;
}

// The local report as the same files draw it under other names (local path to new name): each
// finding located at a renamed file is located at the new name, and its message names it so.
inline diagnostics::ValidationReport moved_report(
    const diagnostics::ValidationReport& local,
    const std::map<std::filesystem::path, std::filesystem::path>& names) {
    std::vector<diagnostics::ValidationIssue> findings;
    for (const auto* issue : all_findings(local)) {
        diagnostics::ValidationIssue copy = *issue;
        const auto name = copy.location.file ? names.find(*copy.location.file) : names.end();
        if (name != names.end()) {
            const std::string& from = name->first.native();
            const std::string& to = name->second.native();
            copy.location.file = name->second;
            for (auto at = copy.message.find(from); at != std::string::npos;
                 at = copy.message.find(from, at + to.size())) {
                copy.message.replace(at, from.size(), to);
            }
        }
        findings.push_back(std::move(copy));
    }
    return report_of(std::move(findings));
}

}  // namespace pelvane::mxf_checks::testing
