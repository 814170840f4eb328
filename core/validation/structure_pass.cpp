// The structure pass's parse-stage step and CPL location filling.
#include "core/validation/structure_pass.hpp"

#include "core/diagnostics/json.hpp"
#include "core/package/pelvane.hpp"

#include <map>

namespace pelvane::validation {

diagnostics::ValidationReport structure_report_from_parse_stage(
    std::span<const diagnostics::ValidationIssue> volindex_issues,
    std::span<const diagnostics::ValidationIssue> parse_issues) {
    auto report = diagnostics::ValidationReport::make();
    for (const auto& issue : volindex_issues) report.add(issue);
    for (const auto& issue : parse_issues) report.add(issue);
    return report;
}

void enrich_cpl_locations(std::span<const CplLocationSource> cpls,
                          diagnostics::ValidationReport& report) {
    struct Names {
        std::optional<std::string> file_name;
        std::string title;
    };
    std::map<cpl::ImfUuid, Names> names;
    for (const auto& source : cpls) {
        std::optional<std::string> file_name;
        if (source.asset_path) {
            std::string name = source.asset_path->filename().string();
            if (!name.empty() && diagnostics::to_utf8_lossy(name) == name)
                file_name = std::move(name);
        }
        names.try_emplace(source.key, Names{std::move(file_name), source.title});
    }
    for (auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (auto& issue : *list) {
            auto& location = issue.location;
            if (!location.cpl_id) continue;
            const auto found = names.find(*location.cpl_id);
            if (found == names.end()) continue;
            if (!location.cpl_filename) location.cpl_filename = found->second.file_name;
            if (!location.cpl_title) location.cpl_title = found->second.title;
        }
    }
}

diagnostics::ValidationReport validate_package_structure_with_cpl_validator(
    const package::Pelvane& package, const CplValidatorConfig& config, bool skip_disk_checks) {
    (void)config;
    (void)skip_disk_checks;
    return structure_report_from_parse_stage(package.volindex_issues, package.parse_issues);
}

void enrich_cpl_locations(const package::Pelvane& package, diagnostics::ValidationReport& report) {
    std::vector<CplLocationSource> sources;
    for (const auto& [key, cpl] : package.composition_playlists) {
        CplLocationSource source{key, std::nullopt, cpl::to_string(cpl.content_title)};
        if (auto path = package.asset_paths.find(key); path != package.asset_paths.end()) {
            source.asset_path = path->second;
        }
        sources.push_back(std::move(source));
    }
    enrich_cpl_locations(sources, report);
}

}  // namespace pelvane::validation
