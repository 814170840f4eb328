// Conversion of file-level problems into findings of the package code kind (ST 2067-2:2020).
#pragma once

#include "core/diagnostics/issue.hpp"
#include "core/validation/file_validation_error.hpp"

namespace pelvane::validation {

diagnostics::ValidationIssue file_validation_issue(const FileValidationError& error);

}  // namespace pelvane::validation
