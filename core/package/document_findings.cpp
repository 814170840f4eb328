// Stray text and namespace findings: the place's element, an escaped account of what stands
// there, its position; each kind bounded per document.
#include "core/package/document_findings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/report.hpp"
#include "xml/quote.hpp"

namespace pelvane::package {
namespace {

using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

// Sets the file, line and column on the issue's location and returns the issue, moved through by
// value.
ValidationIssue located(ValidationIssue issue, const std::filesystem::path& file, std::size_t line,
                        std::size_t column) {
    diagnostics::Location location;
    location.file = file;
    location.line = line;
    location.column = column;
    return std::move(issue).with_location(std::move(location));
}

// Messages start with the file's last path component, escaped the same way as the quoted text and
// the element names.
std::string file_name(const std::filesystem::path& file) {
    return xml::escape_outside_text(file.filename().string());
}

// Builds one finding per stray text, with its excerpt and enclosing element escaped. It is placed
// at the text's line and column and uses the caller's severity.
ValidationIssue finding(const bind::StrayText& place, const std::filesystem::path& file,
                        IssueSeverity severity) {
    return located(
        ValidationIssue::make(severity, diagnostics::Category::Structure,
                              diagnostics::code(diagnostics::PelvaneCode::UnexpectedText),
                              fmt::format("{}: text '{}' inside <{}>, which holds only elements",
                                          file_name(file), xml::escape_outside_text(place.excerpt),
                                          xml::escape_outside_text(place.element))),
        file, place.line, place.column);
}

// "(none)" for no namespace; several expected ones joined by "or".
std::string expected_namespaces(const std::vector<std::string>& expected) {
    if (expected.empty()) return "(none)";
    std::string text;
    for (const auto& uri : expected) {
        if (!text.empty()) text += " or ";
        text += xml::escape_outside_text(uri);
    }
    return text;
}

// Builds the "where" part from the place's kind. found is the namespace URI for Uri, is not used
// for None, and is the prefix for UndeclaredPrefix. The message then lists what was expected.
ValidationIssue finding(const bind::ForeignMember& place, const std::filesystem::path& file,
                        IssueSeverity severity) {
    std::string where;
    switch (place.kind) {
        case bind::ElementNamespace::Kind::Uri:
            where = "is in namespace " + xml::escape_outside_text(place.found);
            break;
        case bind::ElementNamespace::Kind::None:
            where = "is in namespace (none)";
            break;
        case bind::ElementNamespace::Kind::UndeclaredPrefix:
            where = "is under the undeclared prefix " + xml::escape_outside_text(place.found);
            break;
    }
    return located(
        ValidationIssue::make(severity, diagnostics::Category::Structure,
                              diagnostics::code(diagnostics::PelvaneCode::UnexpectedNamespace),
                              fmt::format("{}: <{}> {} where {} is expected", file_name(file),
                                          xml::escape_outside_text(place.element), where,
                                          expected_namespaces(place.expected))),
        file, place.line, place.column);
}

// Emits at most kMaxFindingsPerCode findings from the kept places. When more places were counted
// than that, it adds one summary built from the first place not shown.
template <typename Place>
void file_places(const bind::Places<Place>& places, const std::filesystem::path& file,
                 IssueSeverity severity, std::vector<ValidationIssue>& out) {
    const std::size_t shown = std::min(places.kept.size(), diagnostics::kMaxFindingsPerCode);
    for (std::size_t i = 0; i < shown; ++i) out.push_back(finding(places.kept[i], file, severity));
    // No summary is added when the count is within the bound, or when the sink kept no place past
    // the shown ones. For example, count 1003, bound 1000 and 1001 kept give 1000 findings plus a
    // summary of 3 more, located at kept[1000].
    if (places.count <= diagnostics::kMaxFindingsPerCode || places.kept.size() <= shown) return;
    auto first_omitted = finding(places.kept[shown], file, severity);
    // The summary is given the document of the first omitted finding, read from that finding's
    // location.
    const std::string document = diagnostics::document_of(first_omitted);
    out.push_back(diagnostics::omitted_findings_summary(
        std::move(first_omitted), places.count - diagnostics::kMaxFindingsPerCode, document));
}

}  // namespace

// Each sink keeps one place past the bound, so file_places has a first omitted place to build the
// summary from.
bind::Observations document_observations() {
    bind::Observations sinks;
    sinks.stray_texts.limit = diagnostics::kMaxFindingsPerCode + 1;
    sinks.foreign_members.limit = diagnostics::kMaxFindingsPerCode + 1;
    return sinks;
}

// Stray texts are reported before foreign members, and each kind is bounded on its own.
void file_observations(const bind::Observations& observations, const std::filesystem::path& file,
                       IssueSeverity severity, std::vector<ValidationIssue>& out) {
    file_places(observations.stray_texts, file, severity, out);
    file_places(observations.foreign_members, file, severity, out);
}

}  // namespace pelvane::package
