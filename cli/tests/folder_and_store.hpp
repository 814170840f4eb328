// Test helpers for running one package from a folder and from an S3 store and comparing the
// two: the asset map's paths edited, the folder's objects as an upload makes them, the JSON
// report's findings with the folder's path written as the S3 location, and the names of a
// table's cases as tests of their own.
#pragma once

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"

namespace pelvane::cli::testing {

// Replaces the first asset-map Path `from` by `to`.
inline void set_path(const std::filesystem::path& dir, const std::string& from,
                     const std::string& to) {
    replace_in(dir / "ASSETMAP.xml", "<Path>" + from + "</Path>", "<Path>" + to + "</Path>");
}

// The objects of a folder as an upload would make them, keyed under `prefix`: each name that
// leads to a regular file inside the folder holds that file's bytes; a link leading nowhere or
// out of it is no object.
inline nlohmann::json seed_of(const std::filesystem::path& root, const std::string& prefix) {
    namespace fs = std::filesystem;
    nlohmann::json objects = nlohmann::json::array();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::error_code ec;
        const auto target = fs::canonical(entry.path(), ec);
        if (ec || !fs::is_regular_file(target)) continue;
        const auto inside = fs::relative(target, root);
        if (inside.empty() || *inside.begin() == "..") continue;
        objects.push_back({{"key", prefix + "/" + entry.path().lexically_relative(root).string()},
                           {"body_file", target.string()}});
    }
    return objects;
}

// The JSON report of a run with every `local_root` written as `location`; discarded when the
// output is no JSON.
inline nlohmann::json report_at(const RunResult& run, const std::string& local_root,
                                const std::string& location) {
    std::string text = run.out;
    if (!local_root.empty()) {
        for (auto at = text.find(local_root); at != std::string::npos;
             at = text.find(local_root, at + location.size())) {
            text.replace(at, local_root.size(), location);
        }
    }
    return nlohmann::json::parse(text, nullptr, false);
}

// The report's findings (its `validation` member without the time, or the report alone when
// the input could not be read), located as report_at does.
inline nlohmann::json findings_of(const RunResult& run, const std::string& local_root,
                                  const std::string& location) {
    nlohmann::json report = report_at(run, local_root, location);
    if (report.is_discarded()) return nlohmann::json();
    if (!report.contains("validation")) return report;
    report["validation"].erase("timestamp");
    return report["validation"];
}

// The codes of every finding, suppressed ones aside.
inline std::multiset<std::string> codes_of(const nlohmann::json& findings) {
    std::multiset<std::string> codes;
    for (const char* list : {"critical", "errors", "warnings", "info"}) {
        for (const auto& finding : findings.value(list, nlohmann::json::array()))
            codes.insert(finding.value("code", ""));
    }
    return codes;
}

// A table's case as the name of its own test, for INSTANTIATE_TEST_SUITE_P: its `name`, each
// character a test name cannot hold written "_". A case of its own is a ctest entry of its own,
// which ctest runs beside the others.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};

}  // namespace pelvane::cli::testing
