// ASSETMAP.xml (ST 429-9): every asset of a package with its file chunks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/assetmap/error.hpp"
#include "core/bind/read_options.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::assetmap {

inline constexpr std::string_view kAssetMapNamespaceDCinema2007 =
    "http://www.smpte-ra.org/schemas/429-9/2007/AM";
inline constexpr std::string_view kAssetMapNamespaceImf2016 =
    "http://www.smpte-ra.org/schemas/2067-9/2016";

struct AssetMapNamespace {
    struct DCinema2007 {
        friend bool operator==(const DCinema2007&, const DCinema2007&) = default;
    };
    struct Imf2016 {
        friend bool operator==(const Imf2016&, const Imf2016&) = default;
    };
    // Any other URI, trimmed; empty when the root has no namespace.
    struct Other {
        std::string uri;
        friend bool operator==(const Other&, const Other&) = default;
    };

    std::variant<DCinema2007, Imf2016, Other> value = Other{};

    template <typename Kind>
    bool is() const {
        return std::holds_alternative<Kind>(value);
    }
    friend bool operator==(const AssetMapNamespace&, const AssetMapNamespace&) = default;
};

// Trims the URI (Unicode white space) and compares it exactly with the two known namespaces.
AssetMapNamespace classify_asset_map_namespace(std::optional<std::string_view> uri);

struct Chunk {
    std::string path;  // as written; not normalised
    std::uint32_t volume_index = 1;

    friend bool operator==(const Chunk&, const Chunk&) = default;
};

struct ChunkList {
    std::vector<Chunk> chunks;

    friend bool operator==(const ChunkList&, const ChunkList&) = default;
};

struct Asset {
    types::ImfUuid id;
    std::optional<bool> packing_list;  // only true marks a packing list
    ChunkList chunk_list;

    friend bool operator==(const Asset&, const Asset&) = default;
};

struct AssetList {
    std::vector<Asset> assets;

    friend bool operator==(const AssetList&, const AssetList&) = default;
};

struct AssetMap {
    types::ImfUuid id;
    std::optional<std::string> annotation_text;
    std::optional<std::string> creator;
    std::uint32_t volume_count = 0;
    std::string issue_date;
    std::optional<std::string> issuer;
    AssetList asset_list;
    AssetMapNamespace namespace_;

    friend bool operator==(const AssetMap&, const AssetMap&) = default;
};

// `observations` (optional) collects the text standing where only elements belong and the
// members outside the root element's namespace.
std::expected<AssetMap, AssetMapParseError> read_asset_map(
    std::string_view text, bind::Observations* observations = nullptr);

}  // namespace pelvane::assetmap
