// Markdown tables of tracks and findings, and CSV rows with quoted message and suggestion. Text
// from the package is escaped first, so no control character ends a row or a table cell.
#include "cli/text_reports.hpp"

#include "cli/summary_report.hpp"
#include "cli/track_description.hpp"
#include "xml/quote.hpp"

#include <fmt/core.h>

#include <array>

namespace pelvane::cli {
namespace {

using diagnostics::IssueSeverity;

// Pairs one severity with the two spellings the reports use for it: a marked label for the
// Markdown findings table and a plain lower-case word for the CSV severity column.
struct SeverityLabels {
    IssueSeverity severity;
    std::string_view markdown;
    std::string_view csv;
};

// Error and Critical share the red marker in Markdown and differ only in their words. The order
// matters only for the fallback in labels_of, which takes the last entry.
constexpr std::array<SeverityLabels, 4> kSeverityLabels{{
    {IssueSeverity::Info, "🔵 Info", "info"},
    {IssueSeverity::Warning, "🟡 Warning", "warning"},
    {IssueSeverity::Error, "🔴 Error", "error"},
    {IssueSeverity::Critical, "🔴 Critical", "critical"},
}};

// Scans the four entries in turn. A severity matching none of them gets the Critical labels rather
// than an empty cell.
const SeverityLabels& labels_of(IssueSeverity severity) {
    for (const auto& labels : kSeverityLabels) {
        if (labels.severity == severity) return labels;
    }
    return kSeverityLabels.back();
}

// Copies byte by byte, putting `to` in place of each `from`. Because `from` is always an ASCII
// character here, bytes inside multibyte UTF-8 sequences never match and pass through unchanged.
std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// Doubles each quote left after escaping and wraps the result in quotes, so commas and quotes
// inside a message stay in one CSV field. For example, if the escaping leaves it as is, a"b
// becomes "a""b".
std::string csv_quoted(std::string_view text) {
    return "\"" + replace_all(xml::escape_outside_text(text), '"', "\"\"") + "\"";
}

// A bar would end the cell early.
std::string table_cell(std::string_view text) {
    // For example, a|b becomes a\|b, which Markdown shows as a literal bar inside the cell.
    return replace_all(xml::escape_outside_text(text), '|', "\\|");
}

}  // namespace

std::string render_markdown(const ReportPackage& package,
                            const diagnostics::ValidationReport& report) {
    std::string out = "# IMF Package Validation Report\n\n";
    // A package that could not be loaded has no asset map to name and nothing to count.
    if (package.asset_map_read) {
        // The header line counts the CPLs that were loaded, but gives only the PKL total, because
        // no PKL is listed by name.
        out += fmt::format("**AssetMap:** {} | **CPLs:** {} | **PKLs:** {}\n\n",
                           types::to_string(package.asset_map_id), package.cpls.size(),
                           package.pkl_count);
    }
    for (const auto& [key, cpl] : package.cpls) {
        // The section heading shows only the first eight characters of the CPL key's text form.
        // The title is escaped, but its bars are not.
        out += fmt::format("## CPL: {} (`{}`)\n\n",
                           xml::escape_outside_text(types::to_string(cpl->content_title)),
                           types::to_string(key).substr(0, 8));
        out += "| Track | Language | Resources |\n|-------|----------|-----------|\n";
        // Writes one row per typed sequence in each segment, so a track that appears in three
        // segments gets three rows. A language that cannot be found is shown as an em dash.
        for (const auto& segment : cpl->segment_list.segment) {
            for (const auto& typed : segment.sequence_list.all_sequences_typed()) {
                const auto language = language_from_descriptor_lookup(typed.sequence, *cpl);
                out += fmt::format("| {} | {} | {} |\n", typed.kind,
                                   language ? table_cell(*language) : "—",
                                   typed.sequence.resource_list().resource.size());
            }
        }
        out += "\n";
    }
    // The findings table, with its header, appears only when there is at least one finding.
    const auto issues = collect_all_issues(report);
    if (!issues.empty()) {
        out +=
            "## Validation Findings\n\n| Severity | Code | Message |\n"
            "|----------|------|---------|\n";
        for (const auto* issue : issues) {
            // The code goes in backticks and is escaped but is not passed through table_cell; only
            // the message gets its bars escaped.
            out += fmt::format("| {} | `{}` | {} |\n", labels_of(issue->severity).markdown,
                               xml::escape_outside_text(issue->code), table_cell(issue->message));
        }
        out += "\n";
    }
    // Critical findings count as errors, and info findings are never counted. For example, 1
    // critical, 2 errors and 3 warnings give "FAILED — 3 error(s), 3 warning(s)".
    const std::size_t errors = report.critical.size() + report.errors.size();
    const std::size_t warnings = report.warnings.size();
    if (errors > 0) {
        out += fmt::format("**Result: FAILED** — {} error(s), {} warning(s)\n", errors, warnings);
    } else if (warnings > 0) {
        out += fmt::format("**Result: VALID** — {} warning(s)\n", warnings);
    } else {
        out += "**Result: VALID**\n";
    }
    return out;
}

// The code column is not quoted. A missing cpl_id leaves that field empty, and a missing
// suggestion becomes "".
std::string render_csv(const diagnostics::ValidationReport& report) {
    std::string out = "severity,code,message,cpl_id,suggestion\n";
    for (const auto* issue : collect_all_issues(report)) {
        out += fmt::format("{},{},{},{},{}\n", labels_of(issue->severity).csv,
                           xml::escape_outside_text(issue->code), csv_quoted(issue->message),
                           issue->location.cpl_id ? types::to_string(*issue->location.cpl_id) : "",
                           csv_quoted(issue->suggestion.value_or("")));
    }
    return out;
}

}  // namespace pelvane::cli
