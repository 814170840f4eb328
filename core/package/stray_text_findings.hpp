// Findings for text that stands where a package document holds only elements.
#pragma once

#include <filesystem>
#include <vector>

#include "core/bind/stray_text.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::package {

// A sink for one document's read that keeps as many places as the document can have findings
// of one code, and one more for the finding that counts the rest.
bind::StrayTexts stray_text_sink();

// One finding per place, located in `file` at the text's line and column; past the per-document
// bound one more finding says how many were left out.
void file_stray_texts(const bind::StrayTexts& stray, const std::filesystem::path& file,
                      diagnostics::IssueSeverity severity,
                      std::vector<diagnostics::ValidationIssue>& out);

}  // namespace pelvane::package
