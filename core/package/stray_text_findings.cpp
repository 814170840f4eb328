// Stray text findings: an escaped excerpt of the text, the element it stands in, its position.
#include "core/package/stray_text_findings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/report.hpp"
#include "xml/quote.hpp"

namespace pelvane::package {
namespace {

// The message names only the file's filename; the location keeps the full path with the text's
// line and column. The excerpt is escaped so any bytes it holds print as text.
diagnostics::ValidationIssue finding(const bind::StrayText& place,
                                     const std::filesystem::path& file,
                                     diagnostics::IssueSeverity severity) {
    diagnostics::Location location;
    location.file = file;
    location.line = place.line;
    location.column = place.column;
    return diagnostics::ValidationIssue::make(
               severity, diagnostics::Category::Structure,
               diagnostics::code(diagnostics::PelvaneCode::UnexpectedText),
               fmt::format("{}: text '{}' inside <{}>, which holds only elements",
                           file.filename().string(), xml::escape_outside_text(place.excerpt),
                           place.element))
        .with_location(std::move(location));
}

}  // namespace

// The limit is one above kMaxFindingsPerCode, leaving one extra kept text beyond those shown for
// file_stray_texts to use as the first omitted finding.
bind::StrayTexts stray_text_sink() {
    bind::StrayTexts sink;
    sink.limit = diagnostics::kMaxFindingsPerCode + 1;
    return sink;
}

void file_stray_texts(const bind::StrayTexts& stray, const std::filesystem::path& file,
                      diagnostics::IssueSeverity severity,
                      std::vector<diagnostics::ValidationIssue>& out) {
    // At most kMaxFindingsPerCode findings are filed; fewer when fewer texts were kept.
    const std::size_t shown = std::min(stray.kept.size(), diagnostics::kMaxFindingsPerCode);
    for (std::size_t i = 0; i < shown; ++i) out.push_back(finding(stray.kept[i], file, severity));
    // A summary needs both more texts than the cap and a kept text beyond the shown ones. Example
    // with cap K: a count of K+5 with K+1 kept gives K findings plus one summary of 5 omitted,
    // built on kept[K].
    if (stray.count <= diagnostics::kMaxFindingsPerCode || stray.kept.size() <= shown) return;
    auto first_omitted = finding(stray.kept[shown], file, severity);
    // The document is read before first_omitted is moved into the summary call.
    const std::string document = diagnostics::document_of(first_omitted);
    out.push_back(diagnostics::omitted_findings_summary(
        std::move(first_omitted), stray.count - diagnostics::kMaxFindingsPerCode, document));
}

}  // namespace pelvane::package
