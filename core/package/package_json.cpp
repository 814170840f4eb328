// Writers of the package model's JSON form; the CPLs and the report use their own writers.
#include "core/package/package_json.hpp"

#include "core/cpl/cpl_json.hpp"
#include "core/diagnostics/json.hpp"

namespace pelvane::package {
namespace {

using nlohmann::ordered_json;

// Texts go in as they are: the pretty writer replaces any invalid UTF-8 when it writes them.
using diagnostics::optional_to_json;

ordered_json uuid(const types::ImfUuid& id) {
    return types::to_string(id);
}

template <typename Value, typename Writer>
ordered_json map_to_json(const std::map<types::ImfUuid, Value>& map, Writer write) {
    ordered_json out = ordered_json::object();
    for (const auto& [id, value] : map) out[types::to_string(id)] = write(value);
    return out;
}

ordered_json mime_type_to_json(const assetmap::MimeType& type) {
    using assetmap::MimeType;
    if (type.is<MimeType::TextXml>()) return "TextXml";
    if (type.is<MimeType::ApplicationXml>()) return "ApplicationXml";
    if (type.is<MimeType::ApplicationMxf>()) return "ApplicationMxf";
    ordered_json other = ordered_json::object();
    other["Other"] = std::get<MimeType::Other>(type.value).type;
    return other;
}

ordered_json pkl_asset_to_json(const assetmap::PklAsset& asset) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(asset.id);
    out["annotationText"] = optional_to_json(asset.annotation_text);
    ordered_json hash = ordered_json::object();
    hash["algorithm"] = asset.hash.algorithm == assetmap::HashAlgorithm::Sha1 ? "Sha1" : "Sha256";
    hash["bytes"] = ordered_json::array();
    for (auto byte : asset.hash.bytes) hash["bytes"].push_back(byte);
    out["hash"] = std::move(hash);
    out["size"] = asset.size;
    out["mimeType"] = mime_type_to_json(asset.mime_type);
    out["originalFileName"] = optional_to_json(asset.original_file_name);
    return out;
}

ordered_json asset_to_json(const assetmap::Asset& asset) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(asset.id);
    out["packingList"] =
        asset.packing_list ? ordered_json(*asset.packing_list) : ordered_json(nullptr);
    ordered_json chunks = ordered_json::array();
    for (const auto& chunk : asset.chunk_list.chunks) {
        ordered_json c = ordered_json::object();
        c["path"] = chunk.path;
        c["volumeIndex"] = chunk.volume_index;
        chunks.push_back(std::move(c));
    }
    out["chunkList"] = ordered_json::object({{"chunks", std::move(chunks)}});
    return out;
}

ordered_json opl_macro_to_json(const assetmap::OplMacro& macro) {
    ordered_json out = ordered_json::object();
    out["xsiType"] = optional_to_json(macro.xsi_type);
    out["name"] = macro.name;
    out["annotation"] = optional_to_json(macro.annotation);
    ordered_json extra = ordered_json::array();
    for (const auto& [name, value] : macro.extra_fields) {
        extra.push_back(ordered_json::array({name, value}));
    }
    out["extraFields"] = std::move(extra);
    return out;
}

}  // namespace

ordered_json asset_map_to_json(const assetmap::AssetMap& asset_map) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(asset_map.id);
    out["annotationText"] = optional_to_json(asset_map.annotation_text);
    out["creator"] = optional_to_json(asset_map.creator);
    out["volumeCount"] = asset_map.volume_count;
    out["issueDate"] = asset_map.issue_date;
    out["issuer"] = optional_to_json(asset_map.issuer);
    ordered_json assets = ordered_json::array();
    for (const auto& asset : asset_map.asset_list.assets) assets.push_back(asset_to_json(asset));
    out["assetList"] = ordered_json::object({{"assets", std::move(assets)}});
    return out;
}

ordered_json packing_list_to_json(const assetmap::PackingList& pkl) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(pkl.id);
    out["annotationText"] = optional_to_json(pkl.annotation_text);
    out["issueDate"] = pkl.issue_date;
    out["issuer"] = optional_to_json(pkl.issuer);
    out["creator"] = optional_to_json(pkl.creator);
    out["groupId"] = pkl.group_id ? uuid(*pkl.group_id) : ordered_json(nullptr);
    ordered_json assets = ordered_json::array();
    for (const auto& asset : pkl.asset_list.assets) assets.push_back(pkl_asset_to_json(asset));
    out["assetList"] = ordered_json::object({{"assets", std::move(assets)}});
    return out;
}

ordered_json output_profile_list_to_json(const assetmap::OutputProfileList& opl) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(opl.id);
    out["annotation"] = optional_to_json(opl.annotation);
    out["issueDate"] = opl.issue_date;
    out["issuer"] = optional_to_json(opl.issuer);
    out["creator"] = optional_to_json(opl.creator);
    out["compositionPlaylistId"] = uuid(opl.composition_playlist_id);
    ordered_json macros = ordered_json::array();
    for (const auto& macro : opl.macros) macros.push_back(opl_macro_to_json(macro));
    out["macros"] = std::move(macros);
    return out;
}

ordered_json sidecar_composition_map_to_json(const scm::SidecarCompositionMap& scm) {
    ordered_json out = ordered_json::object();
    out["id"] = uuid(scm.id);
    out["issueDate"] = scm.issue_date;
    out["issuer"] = optional_to_json(scm.issuer);
    out["annotation"] = optional_to_json(scm.annotation);
    out["hasSigner"] = scm.has_signer;
    out["hasSignature"] = scm.has_signature;
    ordered_json assets = ordered_json::array();
    for (const auto& asset : scm.sidecar_assets) {
        ordered_json a = ordered_json::object();
        a["id"] = uuid(asset.id);
        a["cplIds"] = ordered_json::array();
        for (const auto& id : asset.cpl_ids) a["cplIds"].push_back(uuid(id));
        assets.push_back(std::move(a));
    }
    out["sidecarAssets"] = std::move(assets);
    return out;
}

ordered_json pelvane_to_json(const Pelvane& model) {
    ordered_json out = ordered_json::object();
    out["rootPath"] = diagnostics::path_to_utf8_lossy(model.root_path);
    out["volumeIndex"] = ordered_json::object({{"index", model.volume_index.index}});
    out["assetMap"] = asset_map_to_json(model.asset_map);
    out["packingLists"] = map_to_json(model.packing_lists, packing_list_to_json);
    out["compositionPlaylists"] =
        map_to_json(model.composition_playlists, cpl::composition_playlist_to_json);
    out["outputProfileLists"] =
        map_to_json(model.output_profile_lists, output_profile_list_to_json);
    out["sidecarCompositionMaps"] =
        map_to_json(model.sidecar_composition_maps, sidecar_composition_map_to_json);
    out["assetPaths"] = map_to_json(model.asset_paths, [](const std::filesystem::path& path) {
        return ordered_json(diagnostics::path_to_utf8_lossy(path));
    });
    return out;
}

ordered_json validation_result_to_json(const ValidationResult& result) {
    ordered_json out = ordered_json::object();
    out["package"] = pelvane_to_json(result.package);
    ordered_json report;
    to_json(report, result.validation);
    out["validation"] = std::move(report);
    return out;
}

}  // namespace pelvane::package
