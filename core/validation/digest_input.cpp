// Glue from the package model to the digest phase: local files, or the objects of S3 input.
#include "core/validation/digest_input.hpp"

#include "core/validation/asset_paths.hpp"

namespace pelvane::validation {
namespace {

// Each asset's object: its path of the package's one asset path map, under the asset map's
// folder.
void add_objects(const package::Package& package, const package::S3Objects& objects,
                 DigestPhaseInput& input) {
    auto located = object_asset_paths(package, objects);
    input.paths = std::move(located.paths);
    input.object_keys = std::move(located.keys);
    // Objects are read through the client and bucket of the S3Objects passed in.
    input.objects = storage::s3_object_source(objects.client, objects.bucket);
}

}  // namespace

// Fills assets, paths, own paths, root and document digests, with no object source.
DigestPhaseInput digest_input(const package::Package& package) {
    DigestPhaseInput input;
    input.assets = pkl_asset_entries(package);
    input.paths = asset_path_map(package);
    for (const auto& [id, path] : package.asset_own_paths)
        input.own_paths.emplace(types::to_string(id), path);
    // An empty root path marks input that was not read from local disk; only then can the
    // environment overload add objects.
    input.local_files = !package.root_path.empty();
    input.root = package.root_path;
    for (const auto& [id, digests] : package.document_digests)
        input.checked_documents.emplace(types::to_string(id), digests);
    return input;
}

// Builds the plain input first. Local input comes back unchanged, and object input gains objects
// only when package.object_location parses as a location.
DigestPhaseInput digest_input(const package::Package& package, const storage::Environment& env) {
    DigestPhaseInput input = digest_input(package);
    if (input.local_files) return input;
    const auto location = storage::parse_object_location(package.object_location);
    // When the location does not parse, the input keeps no object source.
    if (!location) return input;
    auto client = storage::S3Client::from_config(storage::AwsConfig::load(env));
    const package::S3Objects objects{location->bucket, location->prefix, {}, std::move(client)};
    add_objects(package, objects, input);
    return input;
}

// Unlike the first overload, this one sets no own paths and no root. Its paths come from the
// objects, because object input has no local root.
DigestPhaseInput digest_input(const package::Package& package, const package::S3Objects& objects) {
    DigestPhaseInput input;
    input.assets = pkl_asset_entries(package);
    for (const auto& [id, digests] : package.document_digests)
        input.checked_documents.emplace(types::to_string(id), digests);
    input.local_files = false;
    add_objects(package, objects, input);
    package::ObjectListing listed;
    // Only listing entries whose keys belong to assets are kept. A key that the listing lacks gets
    // no entry in input.listed.
    for (const auto& [id, key] : input.object_keys) {
        if (const auto found = objects.listing.find(key); found != objects.listing.end()) {
            listed.insert(*found);
        }
    }
    input.listed = std::move(listed);
    return input;
}

}  // namespace pelvane::validation
