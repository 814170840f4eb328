// Writers of the package model's JSON form; the CPLs and the report use their own writers.
#include "core/package/package_json.hpp"

#include "core/cpl/cpl_json.hpp"
#include "core/diagnostics/json.hpp"

namespace pelvane::package {
namespace {

using diagnostics::add_element;
using diagnostics::add_member;
using diagnostics::make_object;
using nlohmann::ordered_json;

// Every value is written into its place in the tree (see write_json_object): nothing of a size
// that grows with the package is built apart and moved in.

void write_uuid(ordered_json& slot, const types::ImfUuid& id) {
    // Ids are written in the same text form that write_map uses for its keys, so an id in a value
    // matches the key that names its document.
    slot = types::to_string(id);
}

// An absent value leaves the slot exactly as add_member made it and the member stays in the
// object; the header's form writes absent members as nulls rather than leaving them out.
template <typename T>
void write_optional(ordered_json& slot, const std::optional<T>& value) {
    if (value) slot = *value;
}

void write_optional_uuid(ordered_json& slot, const std::optional<types::ImfUuid>& id) {
    if (id) write_uuid(slot, *id);
}

// The map's keys are unique and its order is the output order: each is appended, not looked up.
template <typename Value, typename Writer>
void write_map(ordered_json& slot, const std::map<types::ImfUuid, Value>& map, Writer write) {
    // The keys come from types::to_string in std::map order, so two runs over the same package
    // give the same member order in the output.
    make_object(slot, map.size());
    for (const auto& [id, value] : map) write(add_member(slot, types::to_string(id)), value);
}

template <typename Item, typename Writer>
void write_array(ordered_json& slot, const std::vector<Item>& items, Writer write) {
    // The slot is made an array before reserving, because get_ref on array_t only reaches the
    // vector when the slot already holds an array; the reserve sizes it once for all the items.
    slot = ordered_json::array();
    slot.get_ref<ordered_json::array_t&>().reserve(items.size());
    for (const auto& item : items) write(add_element(slot), item);
}

// {"assets": [...]}, the form of both asset lists.
template <typename Item, typename Writer>
void write_asset_list(ordered_json& slot, const std::vector<Item>& assets, Writer write) {
    // The one member is "assets", so {"assets": []} is written for an empty list rather than an
    // empty object.
    make_object(slot, 1);
    write_array(add_member(slot, "assets"), assets, write);
}

// Each of the three known kinds is a bare string, such as "ApplicationMxf". Any other type becomes
// an object with one member, so "image/png" would give {"Other": "image/png"}.
void write_mime_type(ordered_json& slot, const assetmap::MimeType& type) {
    using assetmap::MimeType;
    if (type.is<MimeType::TextXml>()) {
        slot = "TextXml";
    } else if (type.is<MimeType::ApplicationXml>()) {
        slot = "ApplicationXml";
    } else if (type.is<MimeType::ApplicationMxf>()) {
        slot = "ApplicationMxf";
    } else {
        make_object(slot, 1);
        add_member(slot, "Other") = std::get<MimeType::Other>(type.value).type;
    }
}

void write_pkl_asset(ordered_json& out, const assetmap::PklAsset& asset) {
    // There are six members here: id, annotationText, hash, size, mimeType and originalFileName.
    // The hash is a nested object of two members.
    make_object(out, 6);
    write_uuid(add_member(out, "id"), asset.id);
    write_optional(add_member(out, "annotationText"), asset.annotation_text);
    ordered_json& hash = add_member(out, "hash");
    make_object(hash, 2);
    // Sha1 is written by name, and every other algorithm value is written as "Sha256".
    add_member(hash, "algorithm") =
        asset.hash.algorithm == assetmap::HashAlgorithm::Sha1 ? "Sha1" : "Sha256";
    // The digest goes out as an array of numbers, one per byte, not as a hex or base64 string.
    write_array(add_member(hash, "bytes"), asset.hash.bytes,
                [](ordered_json& slot, auto byte) { slot = byte; });
    add_member(out, "size") = asset.size;
    write_mime_type(add_member(out, "mimeType"), asset.mime_type);
    write_optional(add_member(out, "originalFileName"), asset.original_file_name);
}

void write_asset(ordered_json& out, const assetmap::Asset& asset) {
    // There are three members: id, packingList and chunkList. Each chunk is an object with its
    // path as written in the asset map and its volume index.
    make_object(out, 3);
    write_uuid(add_member(out, "id"), asset.id);
    write_optional(add_member(out, "packingList"), asset.packing_list);
    ordered_json& chunk_list = add_member(out, "chunkList");
    make_object(chunk_list, 1);
    write_array(add_member(chunk_list, "chunks"), asset.chunk_list.chunks,
                [](ordered_json& c, const assetmap::Chunk& chunk) {
                    make_object(c, 2);
                    add_member(c, "path") = chunk.path;
                    add_member(c, "volumeIndex") = chunk.volume_index;
                });
}

void write_opl_macro(ordered_json& out, const assetmap::OplMacro& macro) {
    // The four members are xsiType, name, annotation and extraFields. Each extra field is written
    // as a two-element array [first, second], which keeps its order and any repeats.
    make_object(out, 4);
    write_optional(add_member(out, "xsiType"), macro.xsi_type);
    add_member(out, "name") = macro.name;
    write_optional(add_member(out, "annotation"), macro.annotation);
    write_array(add_member(out, "extraFields"), macro.extra_fields,
                [](ordered_json& slot, const auto& field) {
                    slot = ordered_json::array();
                    add_element(slot) = field.first;
                    add_element(slot) = field.second;
                });
}

void write_asset_map(ordered_json& out, const assetmap::AssetMap& asset_map) {
    // The seven members are id, annotationText, creator, volumeCount, issueDate, issuer and
    // assetList, in the order they appear in the output.
    make_object(out, 7);
    write_uuid(add_member(out, "id"), asset_map.id);
    write_optional(add_member(out, "annotationText"), asset_map.annotation_text);
    write_optional(add_member(out, "creator"), asset_map.creator);
    add_member(out, "volumeCount") = asset_map.volume_count;
    add_member(out, "issueDate") = asset_map.issue_date;
    write_optional(add_member(out, "issuer"), asset_map.issuer);
    write_asset_list(add_member(out, "assetList"), asset_map.asset_list.assets, write_asset);
}

void write_packing_list(ordered_json& out, const assetmap::PackingList& pkl) {
    // The seven members are id, annotationText, issueDate, issuer, creator, groupId and assetList.
    // An absent groupId stays unassigned through write_optional_uuid.
    make_object(out, 7);
    write_uuid(add_member(out, "id"), pkl.id);
    write_optional(add_member(out, "annotationText"), pkl.annotation_text);
    add_member(out, "issueDate") = pkl.issue_date;
    write_optional(add_member(out, "issuer"), pkl.issuer);
    write_optional(add_member(out, "creator"), pkl.creator);
    write_optional_uuid(add_member(out, "groupId"), pkl.group_id);
    write_asset_list(add_member(out, "assetList"), pkl.asset_list.assets, write_pkl_asset);
}

void write_output_profile_list(ordered_json& out, const assetmap::OutputProfileList& opl) {
    // The seven members are id, annotation, issueDate, issuer, creator, compositionPlaylistId and
    // macros. The composition id is required here, so it is written without the optional wrapper.
    make_object(out, 7);
    write_uuid(add_member(out, "id"), opl.id);
    write_optional(add_member(out, "annotation"), opl.annotation);
    add_member(out, "issueDate") = opl.issue_date;
    write_optional(add_member(out, "issuer"), opl.issuer);
    write_optional(add_member(out, "creator"), opl.creator);
    write_uuid(add_member(out, "compositionPlaylistId"), opl.composition_playlist_id);
    write_array(add_member(out, "macros"), opl.macros, write_opl_macro);
}

void write_sidecar_composition_map(ordered_json& out, const scm::SidecarCompositionMap& scm) {
    // The seven members are id, issueDate, issuer, annotation, hasSigner, hasSignature and
    // sidecarAssets. Each sidecar asset is {id, cplIds}, and the CPL ids are an array of id
    // strings.
    make_object(out, 7);
    write_uuid(add_member(out, "id"), scm.id);
    add_member(out, "issueDate") = scm.issue_date;
    write_optional(add_member(out, "issuer"), scm.issuer);
    write_optional(add_member(out, "annotation"), scm.annotation);
    add_member(out, "hasSigner") = scm.has_signer;
    add_member(out, "hasSignature") = scm.has_signature;
    write_array(add_member(out, "sidecarAssets"), scm.sidecar_assets,
                [](ordered_json& a, const scm::SidecarAsset& asset) {
                    make_object(a, 2);
                    write_uuid(add_member(a, "id"), asset.id);
                    write_array(add_member(a, "cplIds"), asset.cpl_ids, write_uuid);
                });
}

// Writes a whole value through one of the writers above.
template <typename Value>
ordered_json written(void (*write)(ordered_json&, const Value&), const Value& value) {
    // The tree is built fresh and returned by value. The *_to_json functions below use this, while
    // the report writes in place through the functions this file exports.
    ordered_json out;
    write(out, value);
    return out;
}

}  // namespace

void write_pelvane_json(ordered_json& out, const Package& model) {
    // The eight members run from rootPath to assetPaths. object_location, asset_own_paths, the
    // entry names, document_digests and both issue lists are not written.
    make_object(out, 8);
    // Bytes that are not valid UTF-8 in the path become replacement characters. For example,
    // "/data/pkg\xFF\xC3" is written as "/data/pkg" followed by two U+FFFD.
    add_member(out, "rootPath") = diagnostics::path_to_utf8_lossy(model.root_path);
    ordered_json& volume_index = add_member(out, "volumeIndex");
    make_object(volume_index, 1);
    // The volume index is written as {"index": n}, where n is the value the model holds, which is
    // 1 when VOLINDEX.xml was missing or unusable.
    add_member(volume_index, "index") = model.volume_index.index;
    write_asset_map(add_member(out, "assetMap"), model.asset_map);
    write_map(add_member(out, "packingLists"), model.packing_lists, write_packing_list);
    // Compositions are written by the CPL module's own writer, so their form here equals
    // cpl::composition_playlist_to_json for each entry.
    write_map(add_member(out, "compositionPlaylists"), model.composition_playlists,
              cpl::write_composition_playlist_json);
    write_map(add_member(out, "outputProfileLists"), model.output_profile_lists,
              write_output_profile_list);
    write_map(add_member(out, "sidecarCompositionMaps"), model.sidecar_composition_maps,
              write_sidecar_composition_map);
    write_map(add_member(out, "assetPaths"), model.asset_paths,
              [](ordered_json& slot, const std::filesystem::path& path) {
                  slot = diagnostics::path_to_utf8_lossy(path);
              });
}

void write_validation_result_json(ordered_json& out, const ValidationResult& result) {
    // The package comes first and the validation report second, and the JSON report relies on that
    // order.
    make_object(out, 2);
    write_pelvane_json(add_member(out, "package"), result.package);
    diagnostics::to_json(add_member(out, "validation"), result.validation);
}

ordered_json asset_map_to_json(const assetmap::AssetMap& asset_map) {
    return written(write_asset_map, asset_map);
}

ordered_json packing_list_to_json(const assetmap::PackingList& pkl) {
    return written(write_packing_list, pkl);
}

ordered_json output_profile_list_to_json(const assetmap::OutputProfileList& opl) {
    return written(write_output_profile_list, opl);
}

ordered_json sidecar_composition_map_to_json(const scm::SidecarCompositionMap& scm) {
    return written(write_sidecar_composition_map, scm);
}

ordered_json pelvane_to_json(const Package& model) {
    return written(write_pelvane_json, model);
}

ordered_json validation_result_to_json(const ValidationResult& result) {
    return written(write_validation_result_json, result);
}

}  // namespace pelvane::package
