// Glue from the package model to the digest phase: local files, or the objects of S3 input.
#include "core/validation/digest_input.hpp"

#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {
namespace {

// Each asset's object: its path of the package's one asset path map, under the asset map's
// prefix.
void add_objects(const package::Package& package, const storage::ObjectLocation& location,
                 DigestPhaseInput& input) {
    for (const auto& [asset_id, path] : package.asset_paths) {
        const auto key = storage::object_key_of(location.prefix, path.native());
        if (!key) continue;
        const std::string id = types::to_string(asset_id);
        input.paths.insert_or_assign(id,
                                     std::filesystem::path("s3://" + location.bucket + "/" + *key));
        input.object_keys.insert_or_assign(id, *key);
    }
}

}  // namespace

DigestPhaseInput digest_input(const package::Package& package) {
    DigestPhaseInput input;
    input.assets = pkl_asset_entries(package);
    input.paths = asset_path_map(package);
    input.local_files = !package.root_path.empty();
    return input;
}

DigestPhaseInput digest_input(const package::Package& package, const storage::Environment& env) {
    DigestPhaseInput input = digest_input(package);
    if (input.local_files) return input;
    const auto location = storage::parse_object_location(package.object_location);
    if (!location) return input;
    input.paths.clear();
    add_objects(package, *location, input);
    input.objects = storage::s3_object_source(
        storage::S3Client::from_config(storage::AwsConfig::load(env)), location->bucket);
    return input;
}

}  // namespace pelvane::validation
