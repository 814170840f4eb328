// The structure pass's parse-stage step and CPL location filling.
#include "core/validation/structure_pass.hpp"

#include "core/package/pelvane.hpp"

#include <gtest/gtest.h>

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

ValidationIssue issue(IssueSeverity severity, std::string code) {
    return ValidationIssue::make(severity, Category::Structure, code, "m");
}

cpl::ImfUuid uuid(std::string_view text) {
    return *cpl::ImfUuid::parse(text);
}

TEST(StructurePass, ParseStageFindingsComeFirstInStoredOrder) {
    const std::vector<ValidationIssue> volindex = {issue(IssueSeverity::Warning, "V1"),
                                                   issue(IssueSeverity::Error, "V2")};
    const std::vector<ValidationIssue> parse = {issue(IssueSeverity::Warning, "P1"),
                                                issue(IssueSeverity::Critical, "P2")};
    const auto report = structure_report_from_parse_stage(volindex, parse);
    ASSERT_EQ(report.warnings.size(), 2u);
    EXPECT_EQ(report.warnings[0].code, "V1");
    EXPECT_EQ(report.warnings[1].code, "P1");
    EXPECT_EQ(report.errors.at(0).code, "V2");
    EXPECT_EQ(report.critical.at(0).code, "P2");
    EXPECT_FALSE(report.is_playable);
    EXPECT_FALSE(structure_report_from_parse_stage({}, {}).timestamp.empty());
}

TEST(StructurePass, EnrichFillsOnlyAbsentNamesOfKnownCpls) {
    const auto known = uuid("0eb3d1b9-b77b-4d3f-bbe5-7c69b15dca85");
    const auto unnamed = uuid("00000000-0000-0000-0000-000000000002");
    const auto unknown = uuid("00000000-0000-0000-0000-000000000003");
    const std::vector<CplLocationSource> cpls = {
        {known, std::filesystem::path("/pkg/CPL_a.xml"), "Title (en)"},
        {unnamed, std::filesystem::path("/pkg/CPL_\xff.xml"), "Other"},
    };

    diagnostics::ValidationReport report;
    auto with_id = [](ValidationIssue finding, const cpl::ImfUuid& id) {
        finding.location.cpl_id = id;
        return finding;
    };
    report.add(with_id(issue(IssueSeverity::Error, "E"), known));
    auto preset = with_id(issue(IssueSeverity::Info, "I"), known);
    preset.location.cpl_title = "kept";
    report.add(preset);
    report.add(with_id(issue(IssueSeverity::Warning, "W"), unnamed));
    report.add(with_id(issue(IssueSeverity::Critical, "C"), unknown));
    report.add(issue(IssueSeverity::Critical, "N"));
    report.suppressed.push_back(with_id(issue(IssueSeverity::Info, "S"), known));

    enrich_cpl_locations(cpls, report);
    EXPECT_EQ(report.errors[0].location.cpl_filename, "CPL_a.xml");
    EXPECT_EQ(report.errors[0].location.cpl_title, "Title (en)");
    EXPECT_EQ(report.info[0].location.cpl_filename, "CPL_a.xml");
    EXPECT_EQ(report.info[0].location.cpl_title, "kept");
    EXPECT_EQ(report.warnings[0].location.cpl_filename, std::nullopt);
    EXPECT_EQ(report.warnings[0].location.cpl_title, "Other");
    EXPECT_EQ(report.critical[0].location.cpl_title, std::nullopt);
    EXPECT_EQ(report.critical[1].location.cpl_title, std::nullopt);
    EXPECT_EQ(report.suppressed[0].location.cpl_title, std::nullopt);
}

TEST(StructurePass, PackageEntryPoints) {
    package::Pelvane model;
    const auto key = uuid("11111111-2222-4333-8444-555555555555");
    model.composition_playlists[key].content_title = {"Feature", "en"};
    model.asset_paths[key] = "/pkg/CPL_feature.xml";
    model.volindex_issues.push_back(issue(IssueSeverity::Info, "V"));
    auto located = issue(IssueSeverity::Error, "P");
    located.location.cpl_id = key;
    model.parse_issues.push_back(located);

    auto report = validate_package_structure_with_cpl_validator(model, CplValidatorConfig{}, false);
    ASSERT_EQ(report.info.size(), 1u);
    ASSERT_EQ(report.errors.size(), 1u);
    enrich_cpl_locations(model, report);
    EXPECT_EQ(report.errors[0].location.cpl_filename, "CPL_feature.xml");
    EXPECT_EQ(report.errors[0].location.cpl_title, "Feature (en)");
}

}  // namespace
}  // namespace pelvane::validation
