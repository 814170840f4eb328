// Sidecar composition maps: signer and signature flags, sidecar assets and their CPL lists.
#include "core/scm/sidecar_composition_map.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelvane::scm {
namespace {

// The open is not checked. A missing fixture yields empty text, so the failure then shows at the
// parse assertion.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(PELVANE_SOURCE_DIR) + "/core/scm/testdata/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds expected values from bare UUID text using parse, not parse_urn. The result is
// dereferenced unchecked, so each literal must be a valid UUID.
types::ImfUuid uuid(const char* text) {
    return *types::ImfUuid::parse(text);
}

// The signed fixture covers every header field, both presence flags, and per-asset CPL lists in
// document order.
TEST(SidecarCompositionMap, SignedMapWithTwoAssets) {
    auto map = read_sidecar_composition_map(fixture("scm_signed.xml"));
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_EQ(map->id, uuid("6a2c9e3e-4f1b-4c55-9c1e-2f7d1b0a9e01"));
    EXPECT_EQ(map->issue_date, "2024-03-01T12:00:00Z");
    EXPECT_EQ(map->issuer, "Example Studio");
    EXPECT_EQ(map->annotation, "Subtitles and artwork for the feature");
    EXPECT_TRUE(map->has_signer);
    EXPECT_TRUE(map->has_signature);
    ASSERT_EQ(map->sidecar_assets.size(), 2u);
    // Compares the whole asset with the defaulted operator==, so the id and both CPL ids must
    // match in order.
    EXPECT_EQ(map->sidecar_assets[0],
              (SidecarAsset{uuid("0b1e8a0f-3d3a-4a8e-8f3b-7c6d5e4f3a21"),
                            {uuid("1d2c3b4a-5f6e-4d7c-8b9a-0a1b2c3d4e5f"),
                             uuid("2e3d4c5b-6a7f-4e8d-9cab-1b2c3d4e5f60")}}));
    EXPECT_EQ(map->sidecar_assets[1].cpl_ids,
              (std::vector<types::ImfUuid>{uuid("1d2c3b4a-5f6e-4d7c-8b9a-0a1b2c3d4e5f")}));
}

// When Issuer and Annotation are absent they stay nullopt. An asset without AssociatedCPLList gets
// an empty cpl_ids, not an error.
TEST(SidecarCompositionMap, UnsignedMapWithoutCplLists) {
    auto map = read_sidecar_composition_map(fixture("scm_unsigned.xml"));
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_FALSE(map->has_signer);
    EXPECT_FALSE(map->has_signature);
    EXPECT_EQ(map->issuer, std::nullopt);
    EXPECT_EQ(map->annotation, std::nullopt);
    ASSERT_EQ(map->sidecar_assets.size(), 2u);
    EXPECT_TRUE(map->sidecar_assets[0].cpl_ids.empty());
    EXPECT_TRUE(map->sidecar_assets[1].cpl_ids.empty());
}

// Builds the smallest document that binds: Id plus Properties holding IssueDate. `rest` goes after
// Properties inside the root. No namespace is given, which works because no Observations is
// passed.
std::string minimal(const std::string& id, const std::string& rest) {
    return "<SidecarCompositionMap><Id>" + id +
           "</Id><Properties><IssueDate>2024</IssueDate></Properties>" + rest +
           "</SidecarCompositionMap>";
}

constexpr const char* kUrn = "urn:uuid:7b3d0f4f-5a2c-4d66-8d2f-3a8e2c1b0f12";

// An empty "<Signer/>" is enough to set has_signer. With no SidecarAssetList the asset list is
// empty.
TEST(SidecarCompositionMap, PresenceFlagsAndMissingList) {
    auto map = read_sidecar_composition_map(minimal(kUrn, "<Signer/>"));
    ASSERT_TRUE(map) << map.error().message();
    EXPECT_TRUE(map->has_signer);
    EXPECT_FALSE(map->has_signature);
    EXPECT_TRUE(map->sidecar_assets.empty());
}

// invalid_id chooses which ScmParseError alternative the case expects, and therefore how detail is
// compared.
struct Failure {
    const char* name;
    std::string text;
    bool invalid_id;
    std::string detail;  // the identifier text for InvalidId, the reader message for Xml
};

// Covers a bare UUID at the map level and at the asset level, and a bad CPL id that comes after a
// good one. It also covers repeated presence elements, missing required elements and truncated
// XML. Every case must fail.
TEST(SidecarCompositionMap, Failures) {
    const std::string bare = "7b3d0f4f-5a2c-4d66-8d2f-3a8e2c1b0f12";
    const std::vector<Failure> cases = {
        {"bare map id", minimal(bare, ""), true, bare},
        {"bare asset id",
         minimal(kUrn, "<SidecarAssetList><SidecarAsset><Id>" + bare +
                           "</Id></SidecarAsset></SidecarAssetList>"),
         true, bare},
        {"bad cpl id",
         minimal(kUrn, std::string("<SidecarAssetList><SidecarAsset><Id>") + kUrn +
                           "</Id><AssociatedCPLList><CPLId>" + kUrn +
                           "</CPLId><CPLId>urn:uuid:x</CPLId></AssociatedCPLList>"
                           "</SidecarAsset></SidecarAssetList>"),
         true, "urn:uuid:x"},
        {"second signer", minimal(kUrn, "<Signer/><Signature/><Signer/>"), false,
         "duplicate field `Signer`"},
        {"second signature", minimal(kUrn, "<Signature/><Signature>x</Signature>"), false,
         "duplicate field `Signature`"},
        {"missing properties", "<SidecarCompositionMap><Id>x</Id></SidecarCompositionMap>", false,
         "missing field `Properties`"},
        {"missing issue date",
         std::string("<SidecarCompositionMap><Id>") + kUrn +
             "</Id><Properties><Issuer>i</Issuer></Properties></SidecarCompositionMap>",
         false, "missing field `IssueDate`"},
        {"asset without id", minimal(kUrn, "<SidecarAssetList><SidecarAsset/></SidecarAssetList>"),
         false, "missing field `Id`"},
        {"not xml", "<SidecarCompositionMap>", false, "Unexpected end of input"},
    };
    for (const auto& c : cases) {
        auto map = read_sidecar_composition_map(c.text);
        ASSERT_FALSE(map) << c.name;
        // For InvalidId, the stored text and the parser's message are both checked. For Xml, the
        // reader's message is compared verbatim.
        if (c.invalid_id) {
            const auto* invalid = std::get_if<ScmParseError::InvalidId>(&map.error().value);
            ASSERT_NE(invalid, nullptr) << c.name << ": " << map.error().message();
            EXPECT_EQ(invalid->value, c.detail) << c.name;
            EXPECT_EQ(invalid->message,
                      "Invalid UUID '" + c.detail + "': expected urn:uuid:<uuid> or bare UUID")
                << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<ScmParseError::Xml>(map.error().value)) << c.name;
            EXPECT_EQ(map.error().message(), c.detail) << c.name;
        }
    }
}

}  // namespace
}  // namespace pelvane::scm
