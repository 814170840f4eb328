/*
 * Pins the own text of each variant except ChangedDuringHash, one table row per case, and checks
 * that asset_id gives a pointer only for variants that name an asset.
 */
#include "core/validation/file_validation_error.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

// The ids are lower-case hyphenated UUID text, the form the error header says ids are held in.
constexpr const char* kAssetId = "7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304";
constexpr const char* kPklId = "15e778c6-e524-4425-bc55-55ca602d84f9";

// Includes a path with a byte that is not valid UTF-8, expected as the UTF-8 replacement
// character. It also includes an empty asset-map namespace, expected as "(none)".
TEST(FileValidationError, OwnTextsOfEveryVariant) {
    using E = FileValidationError;
    const struct {
        FileValidationError error;
        const char* text;
    } cases[] = {
        {{E::NotInAssetMap{kAssetId, "a.mxf"}},
         "PKL asset 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 (a.mxf) not found in AssetMap"},
        {{E::NotInAssetMap{kAssetId, std::nullopt}},
         "PKL asset 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 (no filename) not found in AssetMap"},
        {{E::MissingFile{kAssetId, "pkg/a.mxf"}},
         "Missing file for 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304: pkg/a.mxf"},
        {{E::SizeMismatch{kAssetId, "pkg/a.mxf", 10, 11}},
         "Size mismatch for 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 (pkg/a.mxf): expected 10 bytes, "
         "found 11"},
        {{E::HashMismatch{kAssetId, "pkg/a.mxf", "AAAA", "BBBB"}},
         "Hash mismatch for 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 (pkg/a.mxf): expected AAAA, got "
         "BBBB"},
        {{E::Io{kAssetId, "pkg/\xFF.mxf", "Permission denied"}},
         "IO error reading 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 (pkg/\xEF\xBF\xBD.mxf): "
         "Permission denied"},
        {{E::DuplicateAssetUuid{kAssetId, kPklId}},
         "Duplicate asset UUID 7f8c0ad3-1b06-4f6b-be23-cc7ae3fca304 in PKL "
         "15e778c6-e524-4425-bc55-55ca602d84f9"},
        {{E::PklUnknownNamespace{kPklId, "http://example.com/PKL"}},
         "PKL 15e778c6-e524-4425-bc55-55ca602d84f9 carries an unrecognised namespace URI: "
         "http://example.com/PKL"},
        {{E::AssetMapUnknownNamespace{"http://example.com/AM"}},
         "ASSETMAP carries an unrecognised namespace URI: http://example.com/AM"},
        {{E::AssetMapUnknownNamespace{""}},
         "ASSETMAP carries an unrecognised namespace URI: (none)"},
        {{E::NoPackingList{}},
         "AssetMap declares no PKL (no asset has <PackingList>true</PackingList>)"},
        {{E::PklNotDeclared{kPklId}},
         "PKL document 15e778c6-e524-4425-bc55-55ca602d84f9 is not declared as a PackingList "
         "asset in the AssetMap"},
    };
    // EXPECT rather than ASSERT, so every row is checked even after one fails.
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

// Both a size problem and a duplicate UUID name an asset; a PKL that is not declared and a missing
// packing list do not.
TEST(FileValidationError, AssetIdOnlyForAssetVariants) {
    using E = FileValidationError;
    const E size{E::SizeMismatch{kAssetId, "p", 1, 2}};
    const E duplicate{E::DuplicateAssetUuid{kAssetId, kPklId}};
    const E undeclared{E::PklNotDeclared{kPklId}};
    const E none{E::NoPackingList{}};
    // ASSERT_NE stops the test before the dereference if the pointer is null.
    ASSERT_NE(size.asset_id(), nullptr);
    EXPECT_EQ(*size.asset_id(), kAssetId);
    ASSERT_NE(duplicate.asset_id(), nullptr);
    EXPECT_EQ(*duplicate.asset_id(), kAssetId);
    EXPECT_EQ(undeclared.asset_id(), nullptr);
    EXPECT_EQ(none.asset_id(), nullptr);
}

}  // namespace
}  // namespace pelvane::validation
