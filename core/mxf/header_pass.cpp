// The MXF header pass: which assets, and the stages per file.
#include "core/mxf/header_pass.hpp"

#include <system_error>

#include <fmt/format.h>

#include <unordered_set>

#include "core/mxf/header_partition.hpp"
#include "core/mxf/partition_checks.hpp"
#include "core/mxf/regxml_checks.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::St377_1_2011;
using diagnostics::ValidationIssue;

ValidationIssue with_asset(ValidationIssue issue, const types::ImfUuid& asset_id) {
    return std::move(issue).with_context("asset_uuid", types::to_string(asset_id));
}

// The strict header parse; its messages name the file alone.
void check_header_parse(const types::ImfUuid& asset_id, const std::filesystem::path& path,
                        diagnostics::ValidationReport& report) {
    const std::string name = xml::utf8::to_lossy(path.filename().native());
    const auto add = [&](St377_1_2011 code, IssueSeverity severity, Category::Kind category,
                         std::string message) {
        diagnostics::Location location;
        location.file = path;
        report.add(with_asset(
            ValidationIssue::make(severity, Category{category, {}}, code, std::move(message))
                .with_location(std::move(location)),
            asset_id));
    };

    auto info = parse_header_partition(path);
    if (!info) {
        if (std::holds_alternative<MxfParseError::NotMxf>(info.error().value)) {
            add(St377_1_2011::NotMxf, IssueSeverity::Warning, Category::Kind::Asset,
                fmt::format("File '{}' has MXF MIME type but is not a valid MXF file", name));
        } else {
            add(St377_1_2011::ParseError, IssueSeverity::Warning, Category::Kind::Asset,
                fmt::format("Could not parse MXF header of '{}': {}", name,
                            info.error().message()));
        }
        return;
    }
    // format_ul text: "urn:smpte:ul:" is 13 characters, then bytes 12 and 13 of the label
    // stand at 40..41 and 42..43 (after three dots).
    const std::string& pattern = info->operational_pattern;
    const bool op1a = pattern.size() == 48 && pattern.compare(40, 4, "0101") == 0;
    if (!op1a) {
        add(St377_1_2011::OP1a, IssueSeverity::Error, Category::Kind::Encoding,
            fmt::format("MXF track file '{}' has Operational Pattern '{}' but IMF requires OP1a "
                        "(ST 2067-2 §5.1)",
                        name, pattern));
    }
    if (info->essence_containers.empty()) {
        add(St377_1_2011::NoEssenceContainers, IssueSeverity::Warning, Category::Kind::Encoding,
            fmt::format("MXF track file '{}' has no essence containers in its header partition",
                        name));
    }
}

}  // namespace

void validate_mxf_file(const types::ImfUuid& asset_id, const std::filesystem::path& path,
                       diagnostics::ValidationReport& report) {
    // Stage A: partition checks, filed together when the stage ends.
    for (auto& issue : check_partition(path)) report.add(with_asset(std::move(issue), asset_id));

    // Stage B: the RegXML conversion and the descriptor checks on its text.
    for (auto& issue : check_regxml(path)) report.add(with_asset(std::move(issue), asset_id));

    // Stage C: the strict header parse.
    check_header_parse(asset_id, path, report);
}

void validate_mxf_headers(const package::Package& package, diagnostics::ValidationReport& report) {
    // An asset declared more than once has one file: it is read once.
    std::unordered_set<types::ImfUuid> checked;
    for (const auto& [key, pkl] : package.packing_lists) {
        for (const auto& asset : pkl.asset_list.assets) {
            if (!asset.mime_type.is<assetmap::MimeType::ApplicationMxf>()) continue;
            if (!checked.insert(asset.id).second) continue;
            const auto path = package.asset_paths.find(asset.id);
            if (path == package.asset_paths.end()) continue;
            // A file the system cannot even describe is the file manifest's to report.
            std::error_code error;
            (void)std::filesystem::status(path->second, error);
            if (error) continue;
            validate_mxf_file(asset.id, path->second, report);
        }
    }
}

}  // namespace pelvane::mxf_checks
