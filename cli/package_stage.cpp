// The package seam. The package model is not in the tree yet: parsing reports that, and the
// placeholder is the only package, so every run takes the parse-failure path.
#include "cli/package_stage.hpp"

namespace pelvane::cli {

struct LoadedPackage::Model {};

LoadedPackage::LoadedPackage(std::unique_ptr<Model> model) : model_(std::move(model)) {}
LoadedPackage::LoadedPackage(LoadedPackage&&) noexcept = default;
LoadedPackage& LoadedPackage::operator=(LoadedPackage&&) noexcept = default;
LoadedPackage::~LoadedPackage() = default;

std::expected<LoadedPackage, package::ImfError> LoadedPackage::parse(package::XmlFiles&&) {
    return std::unexpected(package::ImfError(
        package::ImfError::InvalidStructure{"the package loader is not part of this build"}));
}

LoadedPackage LoadedPackage::placeholder() {
    return LoadedPackage(std::make_unique<Model>());
}

diagnostics::ValidationReport LoadedPackage::structure_pass(const validation::CplValidatorConfig&,
                                                            bool) const {
    return validation::structure_report_from_parse_stage({}, {});
}

void LoadedPackage::enrich_cpl_locations(diagnostics::ValidationReport& report) const {
    validation::enrich_cpl_locations({}, report);
}

ReportPackage LoadedPackage::report_view() const {
    return {};
}

nlohmann::ordered_json LoadedPackage::to_json() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["rootPath"] = "";
    json["volumeIndex"] = {{"index", 1}};
    nlohmann::ordered_json asset_map = nlohmann::ordered_json::object();
    asset_map["id"] = "00000000-0000-0000-0000-000000000000";
    asset_map["annotationText"] = nullptr;
    asset_map["creator"] = nullptr;
    asset_map["volumeCount"] = 1;
    asset_map["issueDate"] = "1970-01-01T00:00:00+00:00";
    asset_map["issuer"] = nullptr;
    asset_map["assetList"] = {{"assets", nlohmann::ordered_json::array()}};
    json["assetMap"] = asset_map;
    for (const char* key : {"packingLists", "compositionPlaylists", "outputProfileLists",
                            "sidecarCompositionMaps", "assetPaths"}) {
        json[key] = nlohmann::ordered_json::object();
    }
    return json;
}

validation::DigestPhaseInput LoadedPackage::digest_input() const {
    return {};
}

}  // namespace pelvane::cli
