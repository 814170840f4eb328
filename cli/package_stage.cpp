// The package seam over the package model: parsing, the placeholder, the structure pass, and
// what the reports and the digest phase read of the model.
#include "cli/package_stage.hpp"

#include "core/package/package.hpp"
#include "core/package/package_json.hpp"
#include "core/validation/digest_input.hpp"

#include <nlohmann/json.hpp>

namespace pelvane::cli {

// Kept behind a unique_ptr so LoadedPackage moves without copying the package, and pointers into
// it, such as report_view's CPLs, stay valid across moves.
struct LoadedPackage::Model {
    package::Package pelvane;
    // True only for the model made by placeholder(); report_view turns it into asset_map_read
    // false.
    bool placeholder = false;
    // Set only by the PackageInput overload. When present, structure_pass hands it to the
    // structure checks and digest_input builds from it rather than from the process environment.
    std::optional<package::S3Objects> objects;
    // Written by structure_pass through a pointer and copied out by digest_input. It is
    // value-initialised, so digest_input before any structure pass copies its default fields.
    validation::StorageHandOff handed_on{};
};

LoadedPackage::LoadedPackage(std::unique_ptr<Model> model) : model_(std::move(model)) {}
// Defaulted here, where Model is complete, since std::unique_ptr needs the full type to delete it.
LoadedPackage::LoadedPackage(LoadedPackage&&) noexcept = default;
LoadedPackage& LoadedPackage::operator=(LoadedPackage&&) noexcept = default;
LoadedPackage::~LoadedPackage() = default;

std::expected<LoadedPackage, package::ImfError> LoadedPackage::parse(
    package::PackageInput&& input) {
    // input.objects is moved into the model only after parse_package has taken the whole input by
    // reference.
    auto parsed = package::parse_package(input);
    if (!parsed) return std::unexpected(parsed.error());
    return LoadedPackage(
        std::make_unique<Model>(Model{std::move(*parsed), false, std::move(input.objects)}));
}

std::expected<LoadedPackage, package::ImfError> LoadedPackage::parse(package::XmlFiles&& files) {
    auto parsed = package::Package::parse(std::move(files));
    if (!parsed) return std::unexpected(parsed.error());
    return LoadedPackage(std::make_unique<Model>(Model{std::move(*parsed), false, std::nullopt}));
}

LoadedPackage LoadedPackage::placeholder() {
    package::Package pelvane;
    pelvane.volume_index.index = 1;
    pelvane.asset_map.id = types::ImfUuid{};
    pelvane.asset_map.volume_count = 1;
    pelvane.asset_map.issue_date = "1970-01-01T00:00:00+00:00";
    return LoadedPackage(std::make_unique<Model>(Model{std::move(pelvane), true, std::nullopt}));
}

diagnostics::ValidationReport LoadedPackage::structure_pass(
    const constraints::CplValidatorConfig& config, bool skip_disk_checks) {
    // Null when the package came without stored objects.
    const package::S3Objects* objects = model_->objects ? &*model_->objects : nullptr;
    return validation::validate_package_structure_with_cpl_validator(
        model_->pelvane, objects, config, skip_disk_checks, &model_->handed_on);
}

void LoadedPackage::enrich_cpl_locations(diagnostics::ValidationReport& report) const {
    validation::enrich_cpl_locations(model_->pelvane, report);
}

ReportPackage LoadedPackage::report_view() const {
    const auto& pelvane = model_->pelvane;
    ReportPackage view;
    view.asset_map_read = !model_->placeholder;
    view.asset_map_id = pelvane.asset_map.id;
    view.asset_count = pelvane.asset_map.asset_list.assets.size();
    view.pkl_count = pelvane.packing_lists.size();
    view.scm_count = pelvane.sidecar_composition_maps.size();
    // Each entry points into the model's composition_playlists, so the view must not outlive this
    // LoadedPackage.
    for (const auto& [key, cpl] : pelvane.composition_playlists) view.cpls.emplace_back(key, &cpl);
    return view;
}

void LoadedPackage::write_json(nlohmann::ordered_json& slot) const {
    package::write_pelvane_json(slot, model_->pelvane);
}

validation::DigestPhaseInput LoadedPackage::digest_input() const {
    validation::DigestPhaseInput input =
        model_->objects
            ? validation::digest_input(model_->pelvane, *model_->objects)
            : validation::digest_input(model_->pelvane, storage::Environment::from_process());
    // These are copies, not moves, so every call returns the same versions, ranges and unread
    // files.
    const validation::StorageHandOff& seen = model_->handed_on;
    input.header_versions = seen.header_reads.versions;
    input.header_ranges = seen.header_reads.ranges;
    input.header_unread = seen.header_reads.unread;
    input.checks_reported = seen.manifest_reported;
    return input;
}

}  // namespace pelvane::cli
