/*
 * Tests append_pkl_assets: the entries follow the PKL's document order and carry each asset's Id
 * text, original file name, size, digest algorithm and digest bytes.
 */
#include "core/validation/asset_paths.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

constexpr const char* kA = "00000000-0000-0000-0000-00000000000a";
constexpr const char* kB = "00000000-0000-0000-0000-00000000000b";

// The second call appends both assets again, because the duplicate check lives inside each call.
// The result is four entries, with index 3 holding the same Id as index 1.
TEST(AppendPklAssets, KeepsDocumentOrderAndDigests) {
    assetmap::PackingList pkl;
    assetmap::PklAsset one;
    one.id = *types::parse_uuid(kB);
    one.size = 7;
    one.hash = {assetmap::HashAlgorithm::Sha256, {1, 2, 3}};
    one.original_file_name = "b.mxf";
    assetmap::PklAsset two;
    two.id = *types::parse_uuid(kA);
    // Any algorithm other than Sha256 maps to DigestAlgorithm::Sha1.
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
