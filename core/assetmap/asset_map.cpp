// Binding of ASSETMAP.xml and its conversion into the model.
#include "core/assetmap/asset_map.hpp"

#include "core/assetmap/root_namespace.hpp"
#include "core/bind/record.hpp"
#include "core/types/text.hpp"

namespace pelvane::assetmap {
namespace raw {

// Mirrors one Chunk element as bound from the XML. When VolumeIndex is absent, the default 1
// stays, which is why the tests expect Chunk{"PKL.xml", 1}.
struct Chunk {
    std::string path;
    std::uint32_t volume_index = 1;
};

struct ChunkList {
    std::vector<Chunk> chunks;
};

// Keeps Id as raw text so that read_asset_map can parse it afterwards and report a bad value as an
// 'Id' field error, not as an XML error.
struct Asset {
    std::string id;
    std::optional<bool> packing_list;
    ChunkList chunk_list;
};

struct AssetList {
    std::vector<Asset> assets;
};

struct AssetMap {
    std::string id;
    std::optional<std::string> annotation_text;
    std::optional<std::string> creator;
    std::uint32_t volume_count = 0;
    std::string issue_date;
    std::optional<std::string> issuer;
    AssetList asset_list;
};

// Each bind_record overload is picked by its Tag and maps members to element names. A required
// member missing from the XML fails with "missing field `Name`".
constexpr auto bind_record(bind::Tag<Chunk>) {
    return bind::record(bind::required<&Chunk::path>("Path"),
                        bind::optional<&Chunk::volume_index>("VolumeIndex"));
}

constexpr auto bind_record(bind::Tag<ChunkList>) {
    // required_list demands at least one Chunk, so an empty ChunkList fails with "missing field
    // `Chunk`".
    return bind::record(bind::required_list<&ChunkList::chunks>("Chunk"));
}

constexpr auto bind_record(bind::Tag<Asset>) {
    return bind::record(bind::required<&Asset::id>("Id"),
                        bind::optional<&Asset::packing_list>("PackingList"),
                        bind::required<&Asset::chunk_list>("ChunkList"));
}

constexpr auto bind_record(bind::Tag<AssetList>) {
    // Assets must form one run. A second run of Asset after another element fails as a duplicate
    // field, while stray text between assets does not stop the read.
    return bind::record(bind::required_list<&AssetList::assets>("Asset"));
}

constexpr auto bind_record(bind::Tag<AssetMap>) {
    return bind::record(bind::required<&AssetMap::id>("Id"),
                        bind::optional<&AssetMap::annotation_text>("AnnotationText"),
                        bind::optional<&AssetMap::creator>("Creator"),
                        bind::required<&AssetMap::volume_count>("VolumeCount"),
                        bind::required<&AssetMap::issue_date>("IssueDate"),
                        bind::optional<&AssetMap::issuer>("Issuer"),
                        bind::required<&AssetMap::asset_list>("AssetList"));
}

}  // namespace raw

AssetMapNamespace classify_asset_map_namespace(std::optional<std::string_view> uri) {
    if (!uri) return {};
    auto trimmed = types::trim(*uri);
    if (trimmed == kAssetMapNamespaceDCinema2007) return {AssetMapNamespace::DCinema2007{}};
    if (trimmed == kAssetMapNamespaceImf2016) return {AssetMapNamespace::Imf2016{}};
    return {AssetMapNamespace::Other{std::string(trimmed)}};
}

std::expected<AssetMap, AssetMapParseError> read_asset_map(std::string_view text,
                                                           bind::Observations* observations) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected(AssetMapParseError::xml(std::move(document.error())));
    // The namespace is classified before binding and can never cause a failure. It is stored in
    // the result only once every other step has succeeded.
    auto namespace_kind = classify_asset_map_namespace(detect_root_namespace(*document));
    auto bound =
        bind::read_root<raw::AssetMap>(*document, bind::package_document_options(observations));
    if (!bound) return std::unexpected(AssetMapParseError::xml(std::move(bound.error())));

    AssetMap map;
    // Binding leaves ids as text. Parsing them to ImfUuid here turns a bad id into "Invalid field
    // 'Id': ..." followed by the UUID error text.
    auto id = types::ImfUuid::parse(bound->id);
    if (!id) return std::unexpected(AssetMapParseError::field("Id", std::move(id.error())));
    map.id = *id;
    map.annotation_text = std::move(bound->annotation_text);
    map.creator = std::move(bound->creator);
    map.volume_count = bound->volume_count;
    map.issue_date = std::move(bound->issue_date);
    map.issuer = std::move(bound->issuer);
    map.asset_list.assets.reserve(bound->asset_list.assets.size());
    for (auto& raw_asset : bound->asset_list.assets) {
        // A bad asset id fails under the same field name 'Id' as the map's own id. Duplicate asset
        // ids are not checked; they are all kept.
        auto asset_id = types::ImfUuid::parse(raw_asset.id);
        if (!asset_id) {
            return std::unexpected(AssetMapParseError::field("Id", std::move(asset_id.error())));
        }
        // packing_list is copied as it stands, so absent, true and false remain distinct.
        Asset asset{*asset_id, raw_asset.packing_list, {}};
        asset.chunk_list.chunks.reserve(raw_asset.chunk_list.chunks.size());
        for (auto& chunk : raw_asset.chunk_list.chunks) {
            // Paths move over unchanged, and volume_index keeps its bound value, which is 1 when
            // the element was absent.
            asset.chunk_list.chunks.push_back({std::move(chunk.path), chunk.volume_index});
        }
        map.asset_list.assets.push_back(std::move(asset));
    }
    map.namespace_ = std::move(namespace_kind);
    return map;
}

}  // namespace pelvane::assetmap
