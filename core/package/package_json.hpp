// JSON form of the package model (camelCase keys, every member written, nulls for absent ones)
// and of ValidationResult, the document of the JSON report.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/diagnostics/report.hpp"
#include "core/package/package.hpp"

namespace pelvane::package {

struct ValidationResult {
    const Package& package;
    const diagnostics::ValidationReport& validation;
};

// The *_to_json values are not for out-of-memory paths: the report uses the in-place writers.
nlohmann::ordered_json pelvane_to_json(const Package& model);
// The same forms written into `slot`, where an owner that releases the tree holds it (see
// diagnostics::JsonTree).
void write_pelvane_json(nlohmann::ordered_json& slot, const Package& model);
void write_validation_result_json(nlohmann::ordered_json& slot, const ValidationResult& result);

nlohmann::ordered_json validation_result_to_json(const ValidationResult& result);

nlohmann::ordered_json asset_map_to_json(const assetmap::AssetMap& asset_map);
nlohmann::ordered_json packing_list_to_json(const assetmap::PackingList& pkl);
nlohmann::ordered_json output_profile_list_to_json(const assetmap::OutputProfileList& opl);
nlohmann::ordered_json sidecar_composition_map_to_json(const scm::SidecarCompositionMap& scm);

}  // namespace pelvane::package
