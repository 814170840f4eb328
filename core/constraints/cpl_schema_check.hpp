// The schema layer of the core checks: a CPL's own text validated against the ST 2067-3 schema
// of its namespace (2013 or 2016), each violation a finding with its line and column.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"
#include "xml/dom.hpp"
#include "xml/error.hpp"

namespace pelvane::constraints {

// Appends the schema findings of the CPL. Nothing happens for a CPL without its text or of
// another namespace than ST 2067-3:2013 and 2016.
void validate_cpl_schema(const cpl::CompositionPlaylist& cpl,
                         std::vector<diagnostics::ValidationIssue>& out);

// The same, handing back the CPL's text as it was parsed for the check, for the checks that
// read the text again; none when the check did not parse it or the text did not parse.
std::optional<xml::Document> validate_cpl_schema_keeping_text(
    const cpl::CompositionPlaylist& cpl, std::vector<diagnostics::ValidationIssue>& out);

// The Critical finding of a text that could not be parsed ("xsd-schema" or "xml-instance").
diagnostics::ValidationIssue parse_failure_issue(std::string_view target, xml::XmlError error,
                                                 const std::optional<types::ImfUuid>& cpl_id);

// The code of a schema-validation message, by the substrings it holds.
std::string_view schema_error_code(std::string_view message);

// The message of a schema-validation error with its position appended.
std::string schema_error_message(const xml::ValidationError& error);

}  // namespace pelvane::constraints
