#include "core/validation/asset_paths.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

namespace fs = std::filesystem;

assetmap::Asset asset(const char* id, std::vector<std::string> chunks) {
    assetmap::Asset a;
    a.id = *cpl::parse_uuid(id);
    for (auto& path : chunks) a.chunk_list.chunks.push_back(assetmap::Chunk{std::move(path), 1});
    return a;
}

constexpr const char* kA = "00000000-0000-0000-0000-00000000000a";
constexpr const char* kB = "00000000-0000-0000-0000-00000000000b";
constexpr const char* kC = "00000000-0000-0000-0000-00000000000c";
constexpr const char* kD = "00000000-0000-0000-0000-00000000000d";

std::optional<fs::path> refuse_parent(const fs::path& root, std::string_view chunk) {
    if (std::string_view(chunk).find("..") != std::string_view::npos) return std::nullopt;
    return root / chunk;
}

TEST(AssetPathMap, FirstChunkLaterDuplicatesWinRefusedPathsLeftOut) {
    assetmap::AssetMap map;
    map.asset_list.assets = {
        asset(kA, {"first.mxf", "second.mxf"}),
        asset(kB, {}),
        asset(kC, {"../escape.mxf"}),
        asset(kD, {"old.mxf"}),
        asset(kD, {"new.mxf"}),
    };
    const AssetPathMap local = build_asset_path_map("/pkg", map, refuse_parent);
    EXPECT_EQ(local, (AssetPathMap{{kA, "/pkg/first.mxf"}, {kD, "/pkg/new.mxf"}}));

    // Without a root the chunk paths stay as written, except absolute ones and "..".
    map.asset_list.assets.push_back(asset(kB, {"/etc/passwd"}));
    map.asset_list.assets.push_back(asset(kC, {"sub/../x.mxf"}));
    const AssetPathMap remote = build_asset_path_map("", map, refuse_parent);
    EXPECT_EQ(remote, (AssetPathMap{{kA, "first.mxf"}, {kD, "new.mxf"}}));
}

TEST(AppendPklAssets, KeepsDocumentOrderAndDigests) {
    assetmap::PackingList pkl;
    assetmap::PklAsset one;
    one.id = *cpl::parse_uuid(kB);
    one.size = 7;
    one.hash = {assetmap::HashAlgorithm::Sha256, {1, 2, 3}};
    one.original_file_name = "b.mxf";
    assetmap::PklAsset two;
    two.id = *cpl::parse_uuid(kA);
    two.hash = {assetmap::HashAlgorithm::Sha1, {9}};
    pkl.asset_list.assets = {one, two};
    std::vector<PklAssetEntry> out;
    append_pkl_assets(pkl, out);
    append_pkl_assets(pkl, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].asset_id, kB);
    EXPECT_EQ(out[0].original_file_name, "b.mxf");
    EXPECT_EQ(out[0].size, 7u);
    EXPECT_EQ(out[0].algorithm, DigestAlgorithm::Sha256);
    EXPECT_EQ(out[0].digest, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(out[1].asset_id, kA);
    EXPECT_EQ(out[1].algorithm, DigestAlgorithm::Sha1);
    EXPECT_EQ(out[3].asset_id, kA);
}

}  // namespace
}  // namespace pelvane::validation
