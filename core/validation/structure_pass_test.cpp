// The structure pass over package models built in memory: each step's findings with their
// codes, messages, severities, categories, locations and context, and the order of the steps.
#include "core/validation/structure_pass.hpp"

#include "core/package/package.hpp"
#include "core/validation/test_packages.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pelvane::validation {
namespace {

using testing::asset;
using testing::clean_package;
using testing::composition;
using testing::id;
using testing::id_text;
using testing::lines;
using testing::pkl;
using testing::pkl_asset;
using testing::segment;

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

// Builds a Structure finding with the fixed message "m", so the tests below tell findings apart
// only by severity and code.
ValidationIssue issue(IssueSeverity severity, std::string code) {
    return ValidationIssue::make(severity, Category::Structure, code, "m");
}

// The parse result is dereferenced unchecked, so callers pass only text that parses.
types::ImfUuid uuid(std::string_view text) {
    return *types::ImfUuid::parse(text);
}

// The stored findings are sorted into lists by severity. Within each list, the volume-index
// findings come before the parse findings, and each group keeps its own order. Any Critical
// finding makes the report unplayable.
TEST(StructurePass, ParseStageFindingsComeFirstInStoredOrder) {
    const std::vector<ValidationIssue> volindex = {issue(IssueSeverity::Warning, "V1"),
                                                   issue(IssueSeverity::Error, "V2")};
    const std::vector<ValidationIssue> parse = {issue(IssueSeverity::Warning, "P1"),
                                                issue(IssueSeverity::Critical, "P2")};
    // V1 and P1 both land in warnings, in that order. V2 goes to errors and P2 goes to critical,
    // so the one Critical finding clears is_playable.
    const auto report = structure_report_from_parse_stage(volindex, parse);
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_EQ(report.warnings[0].code, "V1");
    EXPECT_EQ(report.warnings[1].code, "P1");
    EXPECT_EQ(report.errors.at(0).code, "V2");
    EXPECT_EQ(report.critical.at(0).code, "P2");
    EXPECT_FALSE(report.is_playable);
    // Even with no findings at all, the report is stamped with a timestamp.
    EXPECT_FALSE(structure_report_from_parse_stage({}, {}).timestamp.empty());
}

// Enrichment looks up each finding's cpl_id in the source list and fills only the location fields
// still empty. A finding with no cpl_id, an unknown id or a place in suppressed keeps its location
// as it was.
TEST(StructurePass, EnrichFillsOnlyAbsentNamesOfKnownCpls) {
    const auto known = uuid("0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85");
    const auto unnamed = uuid("00000000-0000-0000-0000-000000000002");
    const auto unknown = uuid("00000000-0000-0000-0000-000000000003");
    // Each source gives an id, a path and a display title. The filename written is the path's last
    // component, so "/pkg/CPL_a.xml" gives "CPL_a.xml".
    const std::vector<CplLocationSource> cpls = {
        {known, std::filesystem::path("/pkg/CPL_a.xml"), "Title (en)"},
        {unnamed, std::filesystem::path("/pkg/CPL_\xff.xml"), "Other"},
    };

    diagnostics::ValidationReport report;
    // Takes the finding by value, so each call returns a copy stamped with the given CPL id.
    auto with_id = [](ValidationIssue finding, const types::ImfUuid& id) {
        finding.location.cpl_id = id;
        return finding;
    };
    report.add(with_id(issue(IssueSeverity::Error, "E"), known));
    auto preset = with_id(issue(IssueSeverity::Info, "I"), known);
    preset.location.cpl_title = "kept";
    report.add(preset);
    report.add(with_id(issue(IssueSeverity::Warning, "W"), unnamed));
    // This id is in no source, so the Critical finding gets neither filename nor title.
    report.add(with_id(issue(IssueSeverity::Critical, "C"), unknown));
    report.add(issue(IssueSeverity::Critical, "N"));
    report.suppressed.push_back(with_id(issue(IssueSeverity::Info, "S"), known));

    enrich_cpl_locations(cpls, report);
    EXPECT_EQ(report.errors[0].location.cpl_filename, "CPL_a.xml");
    EXPECT_EQ(report.errors[0].location.cpl_title, "Title (en)");
    EXPECT_EQ(report.info[0].location.cpl_filename, "CPL_a.xml");
    EXPECT_EQ(report.info[0].location.cpl_title, "kept");
    // For the path holding the byte 0xFF, no filename is written, yet the same finding still gets
    // its title "Other".
    EXPECT_EQ(report.warnings[0].location.cpl_filename, std::nullopt);
    EXPECT_EQ(report.warnings[0].location.cpl_title, "Other");
    EXPECT_EQ(report.critical[0].location.cpl_title, std::nullopt);
    EXPECT_EQ(report.critical[1].location.cpl_title, std::nullopt);
    EXPECT_EQ(report.suppressed[0].location.cpl_title, std::nullopt);
}

// The package overloads read the stored findings and the CPL names from the model. The title is
// built from content_title text and language as "Feature (en)". The filename comes from
// asset_paths under the CPL's map key.
TEST(StructurePass, PackageEntryPoints) {
    package::Package model;
    model.asset_map.namespace_ = {assetmap::AssetMapNamespace::DCinema2007{}};
    const auto key = uuid("11111111-2222-4333-8444-555555555555");
    model.composition_playlists[key].content_title = {"Feature", "en"};
    model.asset_paths[key] = "/pkg/CPL_feature.xml";
    model.volindex_issues.push_back(issue(IssueSeverity::Info, "V"));
    auto located = issue(IssueSeverity::Error, "P");
    located.location.cpl_id = key;
    model.parse_issues.push_back(located);

    // With false as the last argument, the stored findings come through. The volume-index Info
    // finding and the parse Error finding are each counted once.
    auto report = validate_package_structure_with_cpl_validator(model, CplValidatorConfig{}, false);
    ASSERT_EQ(report.info.size(), 1u);
    ASSERT_EQ(report.errors.size(), 1u);
    // The parse finding carries cpl_id key, which is both the CPL map key and the asset_paths key,
    // so both fields get filled.
    enrich_cpl_locations(model, report);
    EXPECT_EQ(report.errors[0].location.cpl_filename, "CPL_feature.xml");
    EXPECT_EQ(report.errors[0].location.cpl_title, "Feature (en)");
}

// The model-only steps (disk checks off), one broken package per case.
TEST(StructurePass, EachModelCheckOnABrokenPackage) {
    // The ids as text, for building the expected finding lines.
    const std::string i1 = id_text(1), i2 = id_text(2), i3 = id_text(3), i4 = id_text(4),
                      i5 = id_text(5), i6 = id_text(6), i7 = id_text(7), i9 = id_text(9);
    // Each case names itself for SCOPED_TRACE and mutates a fresh clean package. It lists its
    // expected findings in the order lines gives: critical, then errors, warnings and info.
    const struct {
        std::string name;
        std::function<void(package::Package&)> mutate;
        std::vector<std::string> expected;
    } cases[] = {
        {"clean", [](package::Package&) {}, {}},
        {"no asset marked as packing list, before every other packing-list finding",
         [](package::Package& m) {
             // Asset 1 loses its PackingList flag, so the asset map declares no PKL. PKL 1 is then
             // reported as undeclared.
             m.asset_map.asset_list.assets[0].packing_list = std::nullopt;
             // Asset 9 is in the PKL but not in the asset map. Having no original file name, it is
             // shown as "(no filename)".
             m.packing_lists.begin()->second.asset_list.assets.push_back(pkl_asset(9));
         },
         {"Critical Structure ST429-9:2014:6.3/AssetMapHasNoPackingList | AssetMap declares no "
          "PKL (no asset has <PackingList>true</PackingList>)",
          "Error Reference ST429-9:2014:6.3/PklIdNotInAssetMap | PKL document " + i1 +
              " is not declared as a PackingList asset in the AssetMap pkl_id=" + i1,
          "Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " + i9 +
              " (no filename) not found in AssetMap asset_uuid=" + i9}},
        {"unknown and missing PKL namespaces",
         [](package::Package& m) {
             // Asset 5 is marked as a PKL so that PKL 5 counts as declared. The only findings left
             // are then the two namespace errors.
             m.asset_map.asset_list.assets.push_back(asset(5, {"PKL_5.xml"}, true));
             m.packing_lists.begin()->second.namespace_ = {
                 assetmap::PklNamespace::Other{"http://www.smpte-ra.org/schemas/2067-2/2050/PKL"}};
             m.packing_lists[id(5)] = pkl(5, {});
             // An empty unknown URI is quoted as '' and gives the empty context value
             // "namespace=".
             m.packing_lists[id(5)].namespace_ = {assetmap::PklNamespace::Other{""}};
         },
         {"Error Structure ST2067-2:2020:9/PklUnknownNamespace | PKL " + i1 +
              " carries unrecognised namespace 'http://www.smpte-ra.org/schemas/2067-2/2050/PKL' "
              "\u2014 not in the published SMPTE PKL namespace set "
              "namespace=http://www.smpte-ra.org/schemas/2067-2/2050/PKL pkl_id=" +
              i1,
          "Error Structure ST2067-2:2020:9/PklUnknownNamespace | PKL " + i5 +
              " carries unrecognised namespace '' \u2014 not in the published SMPTE PKL namespace "
              "set namespace= pkl_id=" +
              i5}},
        {"unknown asset map namespace, before the packing-list findings",
         [](package::Package& m) {
             // The expected list shows the asset-map namespace error filed before the
             // PklIdNotInAssetMap error in errors. The Critical finding is listed first only
             // because lines prints critical first.
             m.asset_map.namespace_ = {assetmap::AssetMapNamespace::Other{
                 "http://www.smpte-ra.org/schemas/429-9/2007/AN"}};
             m.asset_map.asset_list.assets[0].packing_list = std::nullopt;
         },
         {"Critical Structure ST429-9:2014:6.3/AssetMapHasNoPackingList | AssetMap declares no "
          "PKL (no asset has <PackingList>true</PackingList>)",
          "Error Structure ST2067-2:2020:7/AssetMapUnknownNamespace | ASSETMAP carries an "
          "unrecognised namespace URI: http://www.smpte-ra.org/schemas/429-9/2007/AN "
          "namespace=http://www.smpte-ra.org/schemas/429-9/2007/AN",
          "Error Reference ST429-9:2014:6.3/PklIdNotInAssetMap | PKL document " + i1 +
              " is not declared as a PackingList asset in the AssetMap pkl_id=" + i1}},
        {"asset map without a default namespace",
         [](package::Package& m) { m.asset_map.namespace_ = {}; },
         {"Error Structure ST2067-2:2020:7/AssetMapUnknownNamespace | ASSETMAP carries an "
          "unrecognised namespace URI: (none) namespace="}},
        {"PKL filed under another asset-map Id than its own",
         [](package::Package& m) { m.packing_lists.begin()->second.id = id(6); },
         {"Error Reference ST429-9:2014:6.3/PklIdNotInAssetMap | PKL document " + i6 +
          " is not declared as a PackingList asset in the AssetMap pkl_id=" + i6}},
        {"duplicate asset that the asset map also lacks: both findings, duplicate first",
         [](package::Package& m) {
             // Asset 9 is added twice and asset 3 once more. The first 9 gives UnresolvedUuid. The
             // second 9 gives DuplicateUuid and then UnresolvedUuid. The repeated 3 is in the
             // asset map, so it gives only DuplicateUuid.
             auto& assets = m.packing_lists.begin()->second.asset_list.assets;
             assets.push_back(pkl_asset(9, 10, {1}, "extra.mxf"));
             assets.push_back(pkl_asset(9, 10, {1}, "extra.mxf"));
             assets.push_back(pkl_asset(3));
         },
         {"Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " + i9 +
              " (extra.mxf) not found in AssetMap asset_uuid=" + i9,
          "Error Reference ST2067-2:2020:7/DuplicateUuid | Duplicate asset UUID " + i9 +
              " in PKL " + i1 + " asset_uuid=" + i9 + " pkl_id=" + i1,
          "Error Reference ST2067-2:2020:7/UnresolvedUuid | PKL asset " + i9 +
              " (extra.mxf) not found in AssetMap asset_uuid=" + i9,
          "Error Reference ST2067-2:2020:7/DuplicateUuid | Duplicate asset UUID " + i3 +
              " in PKL " + i1 + " asset_uuid=" + i3 + " pkl_id=" + i1}},
        {"empty asset map: one Critical per CPL and no TrackFileId check",
         [](package::Package& m) {
             // With no assets and no PKLs, each CPL gets one Critical AssetMap finding. The
             // TrackFileId 9 in CPL 5 is not checked against the empty map.
             m.asset_map.asset_list.assets.clear();
             m.packing_lists.clear();
             m.composition_playlists[id(5)] = composition(5, {segment({9})});
             // This CPL is filed under key 6 but has its own id 7. The expected @cpl=7 shows that
             // findings name a CPL's own id. The order 2, 5, 7 follows the map keys 2, 5, 6.
             m.composition_playlists[id(6)] = composition(7, {});
         },
         {"Critical Structure ST429-9:2014:6.3/AssetMapHasNoPackingList | AssetMap declares no "
          "PKL (no asset has <PackingList>true</PackingList>)",
          "Critical Structure ST2067-2:2020:7/AssetMap | AssetMap contains no assets @cpl=" + i2,
          "Critical Structure ST2067-2:2020:7/AssetMap | AssetMap contains no assets @cpl=" + i5,
          "Critical Structure ST2067-2:2020:7/AssetMap | AssetMap contains no assets @cpl=" + i7}},
        {"unknown TrackFileIds by segment and position; markers and resources without one left "
         "alone",
         [](package::Package& m) {
             // This becomes the CPL's second segment, hence @segment=1. Image resource 0 uses
             // unknown 9 and resource 1 has no TrackFileId. Audio resources 2 to 4 use 4, 4 and
             // unknown 7, so @resource=2 names the third audio resource. The marker using 6 is not
             // checked.
             auto& cpl = m.composition_playlists.begin()->second;
             cpl.segment_list.segment.push_back(segment({9, std::nullopt}, {4, 4, 7}, {6}));
         },
         {"Error Reference ST2067-2:2020:7/UnresolvedUuid | MainImage TrackFileId " + i9 +
              " not found in AssetMap @cpl=" + i2 + " @segment=1 @resource=0 track_file_id=" + i9,
          "Error Reference ST2067-2:2020:7/UnresolvedUuid | MainAudio TrackFileId " + i7 +
              " not found in AssetMap @cpl=" + i2 + " @segment=1 @resource=2 track_file_id=" + i7}},
        {"unreferenced assets: first chunk as written, or (unknown); package documents exempt",
         [](package::Package& m) {
             // Asset 5 is reported by its first chunk as written, 'sub/notes.txt'. Asset 6 has no
             // chunks and shows as '(unknown)'.
             auto& assets = m.asset_map.asset_list.assets;
             assets.push_back(asset(5, {"sub/notes.txt", "other.txt"}));
             assets.push_back(asset(6, {}));
             assets.push_back(asset(7, {"OPL_7.xml"}));  // an OPL
             // Asset 7 is exempt because the model holds an output profile list under its id.
             m.output_profile_lists[id(7)] = {};
             // Asset 9 is flagged as a packing list but no PKL 9 was read. It draws no finding at
             // all.
             assets.push_back(asset(9, {"PKL_9.xml"}, true));  // marked, never read
         },
         {"Info Structure PELVANE:Package/UnreferencedAsset | Asset 'sub/notes.txt' (" + i5 +
              ") is present in the AssetMap but not referenced by any CPL Virtual Track and has "
              "no SCM declaration",
          "Info Structure PELVANE:Package/UnreferencedAsset | Asset '(unknown)' (" + i6 +
              ") is present in the AssetMap but not referenced by any CPL Virtual Track and has "
              "no SCM declaration"}},
        {"an unreferenced asset listed again is reported once, at its first chunk",
         [](package::Package& m) {
             // Asset 5 is listed three times but gets a single Info finding, named after the chunk
             // of its first listing.
             auto& assets = m.asset_map.asset_list.assets;
             assets.push_back(asset(5, {"first.txt"}));
             assets.push_back(asset(5, {"again.txt"}));
             assets.push_back(asset(5, {"first.txt"}));
         },
         {"Info Structure PELVANE:Package/UnreferencedAsset | Asset 'first.txt' (" + i5 +
          ") is present in the AssetMap but not referenced by any CPL Virtual Track and has "
          "no SCM declaration"}},
    };
    // Each case starts again from clean_package, so no mutation leaks into the next case. The
    // default validator config is used and the last argument is true.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = clean_package();
        c.mutate(model);
        EXPECT_EQ(lines(validate_package_structure_with_cpl_validator(model, {}, true)),
                  c.expected);
    }
}

// Every sidecar composition map code, in the order the checks make them.
TEST(StructurePass, SidecarCompositionMapChecks) {
    // Assets 5 and 6 hold the two SCM documents. Asset 7 is the sidecar file, and the expected
    // list has no unreferenced-asset finding for it.
    auto model = clean_package();
    model.asset_map.asset_list.assets.push_back(asset(5, {"SCM_5.xml"}));
    model.asset_map.asset_list.assets.push_back(asset(6, {"SCM_6.xml"}));
    model.asset_map.asset_list.assets.push_back(asset(7, {"sidecar.xml"}));
    // SCM 5 has a signer without a signature, and SCM 6 has the reverse. Each draws its own error,
    // and all of SCM 5's findings are filed before SCM 6's.
    scm::SidecarCompositionMap signer_only;
    signer_only.id = id(5);
    signer_only.has_signer = true;
    signer_only.sidecar_assets = {
        {id(7), {id(2)}}, {id(7), {}}, {id(8), {id(9), id(9), id(2)}}, {id(3), {}}};
    scm::SidecarCompositionMap signature_only;
    signature_only.id = id(6);
    signature_only.has_signature = true;
    model.sidecar_composition_maps[id(5)] = signer_only;
    model.sidecar_composition_maps[id(6)] = signature_only;

    const std::string s5 = id_text(5), s6 = id_text(6), a7 = id_text(7), a8 = id_text(8),
                      a3 = id_text(3), c9 = id_text(9);
    const std::string ctx5 = " scm_id=" + s5;
    const std::vector<std::string> expected = {
        "Error Reference ST2067-9:2018:7.2.4/SignerWithoutSignature | SCM " + s5 +
            ": Signer element present but Signature element is absent" + ctx5,
        "Error Reference ST2067-9:2018:7.2.3/DuplicateAssetId | Duplicate SidecarAsset Id " + a7 +
            " in SCM " + s5 + " asset_id=" + a7 + ctx5,
        "Error Reference ST2067-9:2018:7.3.1/SidecarAssetNotFound | SCM " + s5 +
            " references sidecar asset " + a8 + " not found in AssetMap asset_id=" + a8 + ctx5,
        "Error Reference ST2067-9:2018:7.3.1.1/CplNotFound | SCM " + s5 + " sidecar asset " + a8 +
            " references CPL " + c9 + " which is not known in this package asset_id=" + a8 +
            " cpl_id=" + c9 + ctx5,
        "Error Reference ST2067-9:2018:7.3.1.1/DuplicateCplId | Duplicate CPLId " + c9 +
            " in AssociatedCPLList of sidecar asset " + a8 + " (SCM " + s5 + ") asset_id=" + a8 +
            " cpl_id=" + c9 + ctx5,
        "Error Reference ST2067-9:2018:7.3.1.1/CplNotFound | SCM " + s5 + " sidecar asset " + a8 +
            " references CPL " + c9 + " which is not known in this package asset_id=" + a8 +
            " cpl_id=" + c9 + ctx5,
        "Error Reference ST2067-9:2018:5/SidecarAssetReferencedByVirtualTrack | Sidecar asset " +
            a3 + " (SCM " + s5 + ") is referenced by a Virtual Track in a CPL asset_id=" + a3 +
            ctx5,
        "Error Reference ST2067-9:2018:7.2.5/SignatureWithoutSigner | SCM " + s6 +
            ": Signature element present but Signer element is absent scm_id=" + s6,
    };
    // The SCM documents are exempt from the unreferenced-asset search, and so are their sidecar
    // assets.
    EXPECT_EQ(lines(validate_package_structure_with_cpl_validator(model, {}, true)), expected);
}

TEST(StructurePass, CrossPklDigestsAndSizes) {
    // Two differing digests, one for each PKL's copy of asset 3.
    const std::vector<std::uint8_t> digest_a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const std::vector<std::uint8_t> digest_b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    auto model = clean_package();
    // Asset 5 marks PKL 5 as declared, so no PklIdNotInAssetMap finding shows up among the
    // expected ones.
    model.asset_map.asset_list.assets.push_back(asset(5, {"PKL_5.xml"}, true));
    auto& first = model.packing_lists.begin()->second.asset_list.assets;
    // Slot 1 held asset 3. Asset 3 is now listed twice in PKL 1 with equal size and digest. That
    // draws DuplicateUuid but no mismatch between the two copies.
    first[1] = pkl_asset(3, 100, digest_a);
    first.push_back(pkl_asset(3, 100, digest_a));  // twice in one PKL: the same group
    // Against PKL 1, asset 3 differs in size (100 vs 101) and digest, and asset 2 differs in size
    // (10 vs 11). Asset 4 matches exactly and draws nothing. Asset 2's finding comes before asset
    // 3's, and asset 3's checksum finding comes before its size finding.
    model.packing_lists[id(5)] =
        pkl(5, {pkl_asset(3, 101, digest_b), pkl_asset(4), pkl_asset(2, 11)});

    const std::string a2 = id_text(2), a3 = id_text(3);
    const std::vector<std::string> expected = {
        // The packing-list finding first; then the groups in Id order, each later record
        // against the first.
        "Error Reference ST2067-2:2020:7/DuplicateUuid | Duplicate asset UUID " + a3 + " in PKL " +
            id_text(1) + " asset_uuid=" + a3 + " pkl_id=" + id_text(1),
        "Error Asset ST2067-2:2020:8.3/SizeMismatch | Asset " + a2 +
            " has different sizes in PKL 00000000 (10 bytes) vs PKL 00000000 (11 bytes) "
            "asset_uuid=" +
            a2,
        "Error Asset ST2067-2:2020:8.3/ChecksumMismatch | Asset " + a3 +
            " has different hashes in PKL 00000000 (oKGio6Sl) vs PKL 00000000 (sLGys7S1) "
            "asset_uuid=" +
            a3,
        "Error Asset ST2067-2:2020:8.3/SizeMismatch | Asset " + a3 +
            " has different sizes in PKL 00000000 (100 bytes) vs PKL 00000000 (101 bytes) "
            "asset_uuid=" +
            a3,
    };
    EXPECT_EQ(lines(validate_package_structure_with_cpl_validator(model, {}, true)), expected);

    // One PKL: no cross-PKL finding even for an asset listed twice with different sizes.
    model.packing_lists.erase(id(5));
    // Drops asset 5, the asset-map entry that declared the PKL just erased.
    model.asset_map.asset_list.assets.pop_back();
    // The back entry is the second copy of asset 3. It now differs from the first copy in both
    // size and digest, inside the same PKL.
    first.back() = pkl_asset(3, 999, digest_b);
    for (const auto& l : lines(validate_package_structure_with_cpl_validator(model, {}, true))) {
        EXPECT_EQ(l.find("different"), std::string::npos) << l;
    }
}

// Only the findings made by this run get named. The name comes from the CPL found under each
// finding's cpl_id, looked up among the model's CPL keys and asset_paths.
TEST(StructurePass, LocationFillingNamesTheCplsOfTheNewFindings) {
    auto model = clean_package();
    model.asset_paths[id(2)] = "/pkg/CPL_2.xml";
    // A second segment using unknown track file 9 gives CPL 2 one UnresolvedUuid error.
    model.composition_playlists[id(2)].segment_list.segment.push_back(segment({9}));
    model.asset_map.asset_list.assets.push_back(asset(5, {"CPL_5.xml"}));
    model.asset_paths[id(5)] = "/pkg/CPL_5.xml";
    // Filed under 5, its own Id 6: its findings name 6, which is no key of the CPL map.
    model.composition_playlists[id(5)] = composition(6, {segment({8})}, "Other");
    auto report = validate_package_structure_with_cpl_validator(model, {}, true);
    enrich_cpl_locations(model, report);
    ASSERT_EQ(report.errors.size(), 2u);
    // The title "Feature" has no language, so no parenthesised suffix is added, unlike "Feature
    // (en)" above.
    EXPECT_EQ(report.errors[0].location.cpl_filename, "CPL_2.xml");
    EXPECT_EQ(report.errors[0].location.cpl_title, "Feature");
    // The finding names the CPL's own id 6, not the key 5 it is filed under. No key 6 exists, so
    // filename and title stay empty.
    EXPECT_EQ(report.errors[1].location.cpl_id, id(6));
    EXPECT_EQ(report.errors[1].location.cpl_filename, std::nullopt);
    EXPECT_EQ(report.errors[1].location.cpl_title, std::nullopt);
}

}  // namespace
}  // namespace pelvane::validation
