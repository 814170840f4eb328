// The summary report, built in one buffer; with colour off it holds no escape sequence.
#include "cli/summary_report.hpp"

#include "cli/ansi.hpp"
#include "cli/track_description.hpp"
#include "core/storage/storage.hpp"
#include "xml/quote.hpp"

#include <fmt/core.h>

#include <array>

namespace pelvane::cli {
namespace {

using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

// Each row ties a severity to the word printed for it and to the colouring function that wraps
// text, which returns the text unchanged when colour is off.
struct SeverityStyle {
    IssueSeverity severity;
    std::string_view label;
    std::string (*colour)(std::string_view, bool);
};

// Critical findings read "error" like Error ones; the column is as wide as "warning".
constexpr std::array<SeverityStyle, 4> kSeverityStyles{{
    {IssueSeverity::Info, "info", c_cyan},
    {IssueSeverity::Warning, "warning", c_yellow},
    {IssueSeverity::Error, "error", c_red},
    {IssueSeverity::Critical, "error", c_red},
}};

// A linear search over the four styles; a severity not in the table falls back to the last row,
// the red "error" of Critical.
const SeverityStyle& style_of(IssueSeverity severity) {
    for (const auto& style : kSeverityStyles) {
        if (style.severity == severity) return style;
    }
    return kSeverityStyles.back();
}

// A CPL id takes precedence over a file path: the id is cut to the first 8 characters of its text
// form, then the CPL's file name and title follow when present, each escaped. For example, id and
// file only give " [CPL:67be5fc8 CPL.xml]". With neither an id nor a file, the empty string is
// returned before any dim wrapping, so nothing is appended.
std::string location_suffix(const diagnostics::Location& location, bool colour) {
    using xml::escape_outside_text;
    std::string suffix;
    if (location.cpl_id) {
        const std::string prefix = types::to_string(*location.cpl_id).substr(0, 8);
        const auto& file = location.cpl_filename;
        const auto& title = location.cpl_title;
        if (file && title) {
            suffix = fmt::format(" [CPL:{} {} {}]", prefix, escape_outside_text(*file),
                                 escape_outside_text(*title));
        } else if (file) {
            suffix = fmt::format(" [CPL:{} {}]", prefix, escape_outside_text(*file));
        } else if (title) {
            suffix = fmt::format(" [CPL:{} {}]", prefix, escape_outside_text(*title));
        } else {
            suffix = fmt::format(" [CPL:{}]", prefix);
        }
    } else if (location.file) {
        // Only the last path component is shown; an empty or non-UTF-8 name prints "?" instead of
        // its bytes.
        const std::string name = location.file->filename().string();
        suffix = fmt::format(" [{}]", name.empty() || !storage::is_valid_utf8(name)
                                          ? std::string("?")
                                          : escape_outside_text(name));
    } else {
        return {};
    }
    return c_dim(suffix, colour);
}

// Called only when the asset map was read; the SCM line is left out when there are none.
void append_header(std::string& out, const ReportPackage& package, bool colour) {
    const std::string ok = c_green("ok", colour);
    out += fmt::format("  {}  ASSETMAP.xml — {} assets\n", ok, package.asset_count);
    out += fmt::format("  {}  {} CPL(s), {} PKL(s)\n", ok, package.cpls.size(), package.pkl_count);
    if (package.scm_count > 0) out += fmt::format("  {}  {} SCM(s)\n", ok, package.scm_count);
}

// One bold heading per CPL, named by the first 8 characters of its key. Below it comes one track
// line for every sequence of every segment, with the language in brackets when the descriptor
// lookup finds one. A detail, when there is one, goes between the label and the resource text.
void append_compositions(std::string& out, const ReportPackage& package, bool colour) {
    for (const auto& [key, cpl] : package.cpls) {
        out += fmt::format(
            "\n{}\n",
            c_bold(fmt::format("CPL [{}] {}", types::to_string(key).substr(0, 8),
                               xml::escape_outside_text(types::to_string(cpl->content_title))),
                   colour));
        for (const auto& segment : cpl->segment_list.segment) {
            for (const auto& typed : segment.sequence_list.all_sequences_typed()) {
                std::string label(typed.kind);
                if (auto language = language_from_descriptor_lookup(typed.sequence, *cpl)) {
                    label = fmt::format("{} ({})", typed.kind, xml::escape_outside_text(*language));
                }
                const std::string resources = c_dim(resources_text(typed.sequence), colour);
                const auto detail = track_detail(*cpl, typed.sequence);
                const std::string suffix =
                    detail
                        ? fmt::format(" — {} — {}",
                                      c_dim(xml::escape_outside_text(*detail), colour), resources)
                        : fmt::format(" — {}", resources);
                out += fmt::format("  {}  {}{}\n", c_cyan("track", colour), c_bold(label, colour),
                                   suffix);
            }
        }
    }
}

// Findings come in the order of collect_all_issues. Each one takes one line, plus an indented
// arrow line when it carries a suggestion.
void append_findings(std::string& out, const diagnostics::ValidationReport& report, bool colour) {
    const auto issues = collect_all_issues(report);
    if (issues.empty()) return;
    out += fmt::format("\n{}\n", c_bold("Validation findings:", colour));
    for (const auto* issue : issues) {
        const auto& style = style_of(issue->severity);
        // The label is padded to 7 characters before it is coloured, so the escape sequences do
        // not count toward the width.
        out += fmt::format(
            "  {} {}{} {}\n", style.colour(fmt::format("{:<7}", style.label), colour),
            c_bold(xml::escape_outside_text(issue->code), colour),
            location_suffix(issue->location, colour), xml::escape_outside_text(issue->message));
        if (issue->suggestion) {
            out += fmt::format("          {} {}\n", c_dim("→", colour),
                               c_dim(xml::escape_outside_text(*issue->suggestion), colour));
        }
    }
}

// Critical findings are counted with errors and info findings are not counted. For example, 1
// critical, 2 errors and 3 warnings give "failed 3 error(s), 3 warning(s)".
void append_verdict(std::string& out, const diagnostics::ValidationReport& report, bool colour) {
    const std::size_t errors = report.critical.size() + report.errors.size();
    const std::size_t warnings = report.warnings.size();
    if (errors > 0) {
        std::string parts = fmt::format("{} error(s)", errors);
        if (warnings > 0) parts += fmt::format(", {} warning(s)", warnings);
        out += fmt::format("\n{} {}\n", c_red("failed", colour), c_bold(parts, colour));
    } else if (warnings > 0) {
        out +=
            fmt::format("\n{}\n", c_yellow(fmt::format("valid  {} warning(s)", warnings), colour));
    } else {
        out += fmt::format("\n{}\n", c_green("valid", colour));
    }
}

}  // namespace

// The pointers point into the report's own lists, so they are valid only while that report lives
// and is not modified.
std::vector<const ValidationIssue*> collect_all_issues(
    const diagnostics::ValidationReport& report) {
    std::vector<const ValidationIssue*> issues;
    for (const auto* list : {&report.critical, &report.errors, &report.warnings, &report.info}) {
        for (const auto& issue : *list) issues.push_back(&issue);
    }
    return issues;
}

// Sections are appended as header, compositions, findings and verdict, and each section after the
// header begins with "\n". The verdict is always written, so the text is never empty when the
// leading character is erased.
std::string render_summary(const ReportPackage& package,
                           const diagnostics::ValidationReport& report, bool colour) {
    std::string out;
    if (package.asset_map_read) append_header(out, package, colour);
    append_compositions(out, package, colour);
    append_findings(out, report, colour);
    append_verdict(out, report, colour);
    // Without a header the findings (or the verdict) open the text: no blank line above them.
    if (!package.asset_map_read) out.erase(0, 1);
    return out;
}

}  // namespace pelvane::cli
