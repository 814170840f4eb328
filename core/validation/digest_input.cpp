// Glue from the package model to the digest phase: local files, or the objects of S3 input.
#include "core/validation/digest_input.hpp"

#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {
namespace {

// The object key of a chunk path under the asset map's prefix; absent for a path that would
// leave the prefix (absolute, or with a ".." component).
std::optional<std::string> object_key_of(const std::string& prefix, std::string_view chunk) {
    if (chunk.empty() || chunk.starts_with('/')) return std::nullopt;
    std::string key = prefix;
    std::size_t start = 0;
    bool any = false;
    while (start <= chunk.size()) {
        const std::size_t slash = std::min(chunk.find('/', start), chunk.size());
        const std::string_view component = chunk.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return std::nullopt;
        if (!key.empty()) key += '/';
        key += component;
        any = true;
    }
    if (!any) return std::nullopt;
    return key;
}

// Each asset's object: its path of the package's one asset path map, under the asset map's
// prefix.
void add_objects(const package::Package& package, const ObjectLocation& location,
                 DigestPhaseInput& input) {
    for (const auto& [asset_id, path] : package.asset_paths) {
        const auto key = object_key_of(location.prefix, path.native());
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
    for (const auto& [id, path] : package.asset_own_paths)
        input.own_paths.emplace(types::to_string(id), path);
    input.local_files = !package.root_path.empty();
    return input;
}

DigestPhaseInput digest_input(const package::Package& package, const storage::Environment& env) {
    DigestPhaseInput input = digest_input(package);
    if (input.local_files) return input;
    const auto location = parse_object_location(package.object_location);
    if (!location) return input;
    input.paths.clear();
    add_objects(package, *location, input);
    input.objects = s3_object_source(storage::S3Client::from_config(storage::AwsConfig::load(env)),
                                     location->bucket);
    return input;
}

}  // namespace pelvane::validation
