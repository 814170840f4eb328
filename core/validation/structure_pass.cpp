// The package structure pass: its steps in their fixed order, and CPL location filling.
#include "core/validation/structure_pass.hpp"

#include "core/constraints/validator_registry.hpp"
#include "core/diagnostics/json.hpp"
#include "core/mxf/header_pass.hpp"
#include "core/package/package.hpp"
#include "core/package/s3_objects.hpp"
#include "core/storage/object_source.hpp"
#include "core/validation/asset_map_checks.hpp"
#include "core/validation/asset_paths.hpp"
#include "core/validation/cpl_reference_checks.hpp"
#include "core/validation/cross_pkl_checks.hpp"
#include "core/validation/file_validation_issue.hpp"
#include "core/validation/package_references.hpp"
#include "core/validation/pass_test_hooks.hpp"
#include "core/validation/pkl_checks.hpp"
#include "core/validation/scm_checks.hpp"
#include "core/validation/unlisted_files.hpp"
#include "core/validation/unreferenced_assets.hpp"

#include <map>

namespace pelvane::validation {
namespace {

// Turns each error into an issue and files it with no document, so it does not count against any
// file's bound.
void add_all(std::span<const FileValidationError> errors, diagnostics::ValidationReport& report) {
    for (const auto& error : errors) report.add(file_validation_issue(error));
}

// Each packing list's file name by the list's own Id, so that its findings are bounded and
// summarised under the file they are about.
std::map<std::string, std::string> pkl_documents(const package::Package& package) {
    // Maps a packing list's Id text to its file name. try_emplace keeps the first name, so a later
    // list carrying the same Id does not replace it.
    std::map<std::string, std::string> documents;
    for (const auto& [key, pkl] : package.packing_lists) {
        const auto path = package.asset_paths.find(key);
        // A list with no asset path, or with an empty file name, gets no entry, so its findings
        // fall through to the plain add in add_pkl_findings.
        if (path == package.asset_paths.end() || path->second.filename().empty()) continue;
        documents.try_emplace(types::to_string(pkl.id), path->second.filename().string());
    }
    return documents;
}

// Bounds each packing-list finding by the file of the list named in its pkl_id context. The plain
// add is used when there is no pkl_id, when the Id is not in documents, or when the finding
// already carries a location file.
void add_pkl_findings(std::span<const FileValidationError> errors,
                      const std::map<std::string, std::string>& documents,
                      diagnostics::ValidationReport& report) {
    for (const auto& error : errors) {
        auto issue = file_validation_issue(error);
        const auto pkl_id = issue.context.find("pkl_id");
        const auto document =
            pkl_id == issue.context.end() ? documents.end() : documents.find(pkl_id->second);
        if (document == documents.end() || issue.location.file) {
            report.add(std::move(issue));
        } else {
            report.add(std::move(issue), document->second);
        }
    }
}

// The CPL constraint validators chosen for the CPL, run in order; their findings are filed as
// they come, counted against the CPL's file for the report's bound.
void run_cpl_validators(const CplValidatorConfig& config, const cpl::CompositionPlaylist& cpl,
                        std::string_view document, diagnostics::ValidationReport& report) {
    // Each finding from the constraints runner is moved into the report as it comes, counted
    // against document.
    for (auto& issue : constraints::run_cpl_validators(config, cpl)) {
        report.add(std::move(issue), document);
    }
}

// The name a CPL's findings are bounded and summarised under: its file, else its asset Id.
std::string cpl_document(const package::Package& package, const types::ImfUuid& key) {
    // For example, a CPL with no asset path, or one whose path has an empty file name, is bounded
    // under "CPL " followed by its key's text.
    if (auto path = package.asset_paths.find(key); path != package.asset_paths.end()) {
        std::string name = path->second.filename().string();
        if (!name.empty()) return name;
    }
    return "CPL " + types::to_string(key);
}

// The MXF header checks of the package's track files, which append their own findings.
storage::HeaderReads run_mxf_header_pass(const package::Package& package,
                                         diagnostics::ValidationReport& report,
                                         const std::set<std::string, std::less<>>& reported) {
    // The manifest's reported Ids are passed by address, so the set must outlive this call; the
    // caller passes seen.manifest_reported.
    return mxf_checks::validate_mxf_headers(package, report, &reported);
}

// Presence and size of every PKL asset's file, or for S3 input of its object in the listing.
std::vector<FileValidationError> run_file_manifest(const package::Package& package,
                                                   const package::S3Objects* objects) {
    const auto assets = pkl_asset_entries(package);
    // With no object listing, the files are looked for under root_path. Otherwise each asset is
    // located by its object path and key in the listing.
    if (objects == nullptr) {
        return validate_file_manifest(assets, asset_path_map(package),
                                      storage::PackageFolder(package.root_path));
    }
    const auto located = object_asset_paths(package, *objects);
    return validate_file_manifest(assets, located.paths, located.keys, objects->listing);
}

ReadEntries read_entries(const package::Package& package) {
    // The asset map's and volume index's own entries, passed to both unlisted scans alongside the
    // asset map.
    return ReadEntries{package.asset_map_entry, package.volindex_entry};
}

}  // namespace

diagnostics::ValidationReport structure_report_from_parse_stage(
    std::span<const diagnostics::ValidationIssue> volindex_issues,
    std::span<const diagnostics::ValidationIssue> parse_issues) {
    // Volume-index findings go in first and the other parse-stage findings after them, each group
    // in its stored order.
    auto report = diagnostics::ValidationReport::make();
    for (const auto& issue : volindex_issues) report.add(issue);
    for (const auto& issue : parse_issues) report.add(issue);
    return report;
}

void enrich_cpl_locations(std::span<const CplLocationSource> cpls,
                          diagnostics::ValidationReport& report) {
    // A CPL's file name, which may be absent, and its title, gathered per key before any finding
    // is touched.
    struct Names {
        std::optional<std::string> file_name;
        std::string title;
    };
    std::map<types::ImfUuid, Names> names;
    for (const auto& source : cpls) {
        std::optional<std::string> file_name;
        if (source.asset_path) {
            std::string name = source.asset_path->filename().string();
            // A name that is empty, or that the lossy UTF-8 conversion would change, is dropped.
            // Its findings then keep cpl_filename unset while still getting the title.
            if (!name.empty() && diagnostics::to_utf8_lossy(name) == name)
                file_name = std::move(name);
        }
        // When two sources share a key, the first one wins.
        names.try_emplace(source.key, Names{std::move(file_name), source.title});
    }
    // Only these four lists are walked, so suppressed findings keep their locations as they were.
    for (auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (auto& issue : *list) {
            auto& location = issue.location;
            if (!location.cpl_id) continue;
            const auto found = names.find(*location.cpl_id);
            if (found == names.end()) continue;
            // Fields a finding already has are kept. The title is filled whenever the key matches,
            // even if it is empty.
            if (!location.cpl_filename) location.cpl_filename = found->second.file_name;
            if (!location.cpl_title) location.cpl_title = found->second.title;
        }
    }
}

diagnostics::ValidationReport validate_package_structure_with_cpl_validator(
    const package::Package& package, const package::S3Objects* objects,
    const CplValidatorConfig& config, bool skip_disk_checks, StorageHandOff* handed_on) {
    // For example, with skip_disk_checks false, objects null and an empty root_path, this is
    // false. The manifest, the header checks and the unlisted scan are then all skipped, and
    // seen.ran stays false.
    const bool storage_checks =
        !skip_disk_checks && (objects != nullptr || !package.root_path.empty());
    auto report = structure_report_from_parse_stage(package.volindex_issues, package.parse_issues);

    add_all(check_asset_map(package), report);
    add_pkl_findings(check_packing_lists(package), pkl_documents(package), report);
    StorageHandOff seen;
    seen.ran = storage_checks;
    if (storage_checks) {
        const auto manifest = run_file_manifest(package, objects);
        // The Ids of the manifest's findings are gathered here, before the header pass, which is
        // the step that receives them on local input.
        for (const auto& error : manifest) {
            if (const std::string* id = error.asset_id()) seen.manifest_reported.insert(*id);
        }
        add_all(manifest, report);
    }

    // The asset map's Ids are computed once and shared by every CPL's reference check.
    const auto asset_ids = asset_map_ids(package.asset_map);
    for (const auto& [key, cpl] : package.composition_playlists) {
        check_cpl_asset_references(asset_ids, cpl, report);
        run_cpl_validators(config, cpl, cpl_document(package, key), report);
    }

    check_sidecar_composition_maps(package, report);
    report_unreferenced_assets(package, report);
    check_cross_pkl_consistency(package, report);

    if (storage_checks) {
        // The test hook runs only when storage checks will run, just before the header pass.
        if (const PassTestHooks* hooks = pass_test_hooks(); hooks && hooks->before_header_pass)
            hooks->before_header_pass();
    }
    if (storage_checks && objects != nullptr) {
        // The S3 header pass reads through an object source for the bucket and is given the
        // listing rather than the manifest's reported set.
        const auto source = storage::s3_object_source(objects->client, objects->bucket);
        seen.header_reads = mxf_checks::validate_mxf_headers(
            package, *source, objects->bucket, objects->folder_key, &objects->listing, report);
        report_unlisted_objects(*objects, package.asset_map, report, read_entries(package));
    } else if (storage_checks) {
        seen.header_reads = run_mxf_header_pass(package, report, seen.manifest_reported);
        report_unlisted_files(package.root_path, package.asset_map, report, read_entries(package));
    }
    // The hand-off is written only at the end. When storage checks are skipped it holds ran false,
    // no reported Ids and default header reads.
    if (handed_on) *handed_on = std::move(seen);
    return report;
}

diagnostics::ValidationReport validate_package_structure_with_cpl_validator(
    const package::Package& package, const CplValidatorConfig& config, bool skip_disk_checks) {
    // The local form: no object listing, and no hand-off.
    return validate_package_structure_with_cpl_validator(package, nullptr, config,
                                                         skip_disk_checks);
}

void enrich_cpl_locations(const package::Package& package, diagnostics::ValidationReport& report) {
    std::vector<CplLocationSource> sources;
    for (const auto& [key, cpl] : package.composition_playlists) {
        // The title is the printed ContentTitle. asset_path stays empty when the package has no
        // path for the key, which leaves those findings without a file name.
        CplLocationSource source{key, std::nullopt, types::to_string(cpl.content_title)};
        if (auto path = package.asset_paths.find(key); path != package.asset_paths.end()) {
            source.asset_path = path->second;
        }
        sources.push_back(std::move(source));
    }
    enrich_cpl_locations(sources, report);
}

}  // namespace pelvane::validation
