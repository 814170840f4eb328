// Package: the package model read from an IMF package's XML documents, keyed by asset-map ids,
// with the findings raised while reading them.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/output_profile_list.hpp"
#include "core/assetmap/packing_list.hpp"
#include "core/assetmap/volume_index.hpp"
#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"
#include "core/package/document_digests.hpp"
#include "core/package/document_reader.hpp"
#include "core/package/imf_error.hpp"
#include "core/scm/sidecar_composition_map.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::package {

struct Package {
    std::filesystem::path root_path;  // empty for S3 input
    // For S3 input, "s3://bucket/prefix" of the asset map's folder, under which the asset files
    // are objects; empty for local input.
    std::string object_location;
    assetmap::VolumeIndex volume_index;
    assetmap::AssetMap asset_map;
    // Key order, so every walk over the model (and its JSON) is the same from run to run.
    std::map<types::ImfUuid, assetmap::PackingList> packing_lists;
    std::map<types::ImfUuid, cpl::CompositionPlaylist> composition_playlists;
    std::map<types::ImfUuid, assetmap::OutputProfileList> output_profile_lists;
    std::map<types::ImfUuid, scm::SidecarCompositionMap> sidecar_composition_maps;
    // Each asset's file: its first chunk that passes sanitize_asset_path (object-store input: its
    // first chunk path that neither begins with "/" nor has a ".." component, as written).
    std::map<types::ImfUuid, std::filesystem::path> asset_paths;
    // Local input: each asset's file as the package names it, the root joined with that same
    // chunk's path, links not resolved. The digest phase checks after hashing that it still names
    // the file read. Not part of the model's JSON.
    std::map<types::ImfUuid, std::filesystem::path> asset_own_paths;
    // The names of the folder's entries read as the asset map and as the volume index (empty
    // when none was read): of the names that differ from these only in letter case, none is
    // exempt from the unlisted-file check. Not part of the model's JSON.
    std::string asset_map_entry;
    std::string volindex_entry;
    // The digests of the bytes each XML asset's checks read (its first chunk's document), with
    // each algorithm the packing lists name for it, so that its digest is of the bytes checked.
    // Not part of the model's JSON.
    std::map<types::ImfUuid, DocumentDigests> document_digests;
    std::vector<diagnostics::ValidationIssue> volindex_issues;
    std::vector<diagnostics::ValidationIssue> parse_issues;

    // Builds the model from the package's documents, each read where the asset map puts it:
    // the asset map and the volume index in the package's folder, every packing list and XML
    // asset at its chunk path under that folder. Only a missing or unreadable ASSETMAP.xml is
    // fatal; every other problem becomes a parse-stage finding.
    static std::expected<Package, ImfError> parse(DocumentReader& reader);
    // The same over texts given in advance (memory_documents).
    static std::expected<Package, ImfError> parse(XmlFiles files);
    static std::expected<Package, ImfError> from_file_map(XmlFiles files) {
        return parse(std::move(files));
    }
};

// The chunk's file under `root`, or absent when the chunk path is absolute, holds a NUL byte, has
// a ".." component, or resolves (through symbolic links) outside `root`; for a missing file, what
// exists of its path must resolve under `root`. An empty `root` contains nothing. The components
// are joined to `root` with empty and "." ones dropped; a chunk path that names a folder (ending
// in "/", or in a "." component) keeps a trailing separator, so that it names no file.
std::optional<std::filesystem::path> sanitize_asset_path(const std::filesystem::path& root,
                                                         std::string_view chunk_path);

}  // namespace pelvane::package
