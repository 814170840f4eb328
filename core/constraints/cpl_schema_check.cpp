// The CPL schema check. The two embedded schemas are compiled once per process, on first use,
// and shared read-only by every CPL and validator thereafter.
#include "core/constraints/cpl_schema_check.hpp"

#include <array>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/report.hpp"
#include "resources/resources.hpp"
#include "xml/parser.hpp"
#include "xml/xsd/builder.hpp"
#include "xml/xsd/validation.hpp"

namespace pelvane::constraints {

namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

// A rule matches a message that contains `first` and, when `second` is not empty, contains
// `second` as well.
struct CodeRule {
    std::string_view first;
    std::string_view second;  // empty: no second substring needed
    std::string_view code;
};

// The first matching rule in this order decides the code. For example, "Expected at least 1
// occurrence" maps to the missing-element code, while "Expected at least" with no "occurrence" in
// the message falls through the remaining rules.
constexpr std::array<CodeRule, 5> kCodeRules{{
    {"Expected at least", "occurrence", diagnostics::kXsdElementMissing},
    {"Unexpected element", "", diagnostics::kXsdUnexpectedElement},
    {"not match pattern", "", diagnostics::kXsdPatternInvalid},
    {"does not match", "", diagnostics::kXsdPatternInvalid},
    {"is not a valid", "", diagnostics::kXsdTypeInvalid},
}};

// A compiled schema, or the finding that stopped its compilation.
struct CompiledSchema {
    std::variant<xml::xsd::XsdValidator, xml::XmlError> validator;
    // Decides which Critical message validate_cpl_schema_keeping_text files: a failed schema
    // parse, or a schema that parsed but could not be built into a validator.
    bool parse_failed = false;  // the schema text itself did not parse
};

// Every failure ends up stored in the result rather than thrown, so it is cached like a success.
CompiledSchema compile(std::string_view text) {
    std::expected<xml::Document, xml::XmlError> doc = xml::parse(text);
    if (!doc) return {std::move(doc.error()), true};
    auto validator = xml::xsd::XsdValidator::from_schema_with_composition_state(*doc);
    if (!validator) return {std::move(validator.error()), false};
    return {std::move(*validator), false};
}

// Each schema is compiled at most once per process, even when calls race, because call_once runs
// the lambda exactly once before any caller goes on to dereference the optional.
const CompiledSchema& schema_for(bool edition_2016) {
    static std::once_flag once_2013, once_2016;
    static std::optional<CompiledSchema> schema_2013, schema_2016;
    if (edition_2016) {
        std::call_once(once_2016, [] { schema_2016 = compile(resources::cpl_2016_xsd()); });
        return *schema_2016;
    }
    std::call_once(once_2013, [] { schema_2013 = compile(resources::cpl_2013_xsd()); });
    return *schema_2013;
}

// Every schema finding carries only the CPL id and no element position; the line and column are
// placed in the message instead.
diagnostics::Location cpl_location(const cpl::CompositionPlaylist& cpl) {
    diagnostics::Location location;
    location.cpl_id = cpl.id;
    return location;
}

// Turns violations into findings up to the report's bound per code; past it only counts them,
// in one summary finding that the report takes for all it stands for. A cascade of violations
// thus costs a count, not a finding each.
class CappedFindings {
  public:
    // Keeps references to both the CPL and the output vector, so it must not outlive either of
    // them.
    CappedFindings(const cpl::CompositionPlaylist& cpl, std::vector<ValidationIssue>& out)
        : cpl_(cpl), out_(out) {}
    // A code that ran past the bound has its first extra finding rewritten as the summary. If the
    // bound were 20 and 23 violations shared one code, 21 findings would be pushed and the 21st
    // would become a summary of 3 omitted.
    ~CappedFindings() {
        for (const auto& [code, count] : counts_) {
            if (count.filed <= diagnostics::kMaxFindingsPerCode) continue;
            ValidationIssue& summary = out_[count.summary_index];
            // The document name is read before `summary` is moved into the call.
            const std::string document = diagnostics::document_of(summary);
            summary = diagnostics::omitted_findings_summary(
                std::move(summary), count.filed - diagnostics::kMaxFindingsPerCode, document);
        }
    }

    void add(const xml::ValidationError& error) {
        const std::string_view code = schema_error_code(error.message);
        Count& count = counts_[code];
        // The count rises before the test, so every violation is counted, including the ones that
        // are dropped.
        if (++count.filed > diagnostics::kMaxFindingsPerCode + 1) return;
        // The first finding past the bound is still pushed, and its index is kept for the
        // destructor. The index stays valid because out_ is only appended to while this object
        // lives.
        if (count.filed == diagnostics::kMaxFindingsPerCode + 1) count.summary_index = out_.size();
        out_.push_back(ValidationIssue::make(IssueSeverity::Error, Category::Schema, code,
                                             schema_error_message(error))
                           .with_location(cpl_location(cpl_)));
    }

  private:
    struct Count {
        std::size_t filed = 0;
        std::size_t summary_index = 0;
    };
    const cpl::CompositionPlaylist& cpl_;
    std::vector<ValidationIssue>& out_;
    std::map<std::string_view, Count> counts_;  // the codes are constants
};

// Validates the document's root element against its global declaration.
void validate_document(const xml::xsd::XsdValidator& validator, const xml::Document& doc,
                       CappedFindings& findings) {
    // A document with no root element still yields one finding, so the caller never gets an empty
    // result for it.
    if (std::optional<xml::NodeId> root = doc.document_element()) {
        const xml::Element& e = *doc.element(*root);
        const xml::xsd::ElementDecl* decl =
            validator.find_global_element(e.name.local_name, e.name.namespace_uri);
        // When the namespaced lookup finds nothing, the lookup is retried with no namespace.
        if (!decl) decl = validator.find_global_element(e.name.local_name, std::nullopt);
        if (decl) {
            xml::xsd::validate_element(
                validator, doc, *root, *decl,
                [&findings](xml::ValidationError&& error) { findings.add(error); });
        } else {
            // This message matches none of kCodeRules, so the finding is filed under
            // kXsdSchemaConstraintFailed and is capped like any other.
            xml::ValidationError error;
            error.message = fmt::format("No element declaration found for '{}'", e.name.local_name);
            error.line = doc.node_line(*root);
            error.column = doc.node_column(*root);
            error.element_path = std::string(e.name.local_name);
            findings.add(error);
        }
    } else {
        // With no line set, the message comes out bare, without a position suffix.
        findings.add(xml::ValidationError{"Document has no root element", {}, {}, {}});
    }
}

}  // namespace

// "Unexpected element 'Foo'" maps to kXsdUnexpectedElement. A message that matches no rule gets
// the generic constraint-failed code.
std::string_view schema_error_code(std::string_view message) {
    for (const CodeRule& rule : kCodeRules)
        if (message.find(rule.first) != std::string_view::npos &&
            (rule.second.empty() || message.find(rule.second) != std::string_view::npos))
            return rule.code;
    return diagnostics::kXsdSchemaConstraintFailed;
}

std::string schema_error_message(const xml::ValidationError& error) {
    // A column is shown only together with a line; a column with no line gives the bare message.
    if (error.line && error.column)
        return fmt::format("{} (at line {}, column {})", error.message, *error.line, *error.column);
    if (error.line) return fmt::format("{} (at line {})", error.message, *error.line);
    return error.message;
}

// Critical, because a failed parse stops all schema validation for this CPL.
ValidationIssue parse_failure_issue(std::string_view target, xml::XmlError error,
                                    const std::optional<types::ImfUuid>& cpl_id) {
    diagnostics::Location location;
    location.cpl_id = cpl_id;
    return ValidationIssue::make(IssueSeverity::Critical, Category::Schema,
                                 diagnostics::kXsdSchemaConstraintFailed,
                                 fmt::format("XSD validation aborted: failed to parse {}: {}",
                                             target, error.debug_string()))
        .with_location(std::move(location));
}

void validate_cpl_schema(const cpl::CompositionPlaylist& cpl, std::vector<ValidationIssue>& out) {
    // The parsed document is discarded; only the findings are kept.
    validate_cpl_schema_keeping_text(cpl, out);
}

std::optional<xml::Document> validate_cpl_schema_keeping_text(const cpl::CompositionPlaylist& cpl,
                                                              std::vector<ValidationIssue>& out) {
    // A CPL with no source text, or with a namespace other than 2013 or 2016, gets no schema
    // findings at all.
    if (!cpl.source_xml) return std::nullopt;
    bool is_2013 = cpl.namespace_.is<cpl::CplNamespace::Imf2013>();
    bool is_2016 = cpl.namespace_.is<cpl::CplNamespace::Imf2016>();
    if (!is_2013 && !is_2016) return std::nullopt;

    const CompiledSchema& compiled = schema_for(is_2016);
    // A failed compilation is cached, so every CPL of that edition gets the same Critical finding
    // and compilation is not retried.
    if (const auto* error = std::get_if<xml::XmlError>(&compiled.validator)) {
        if (compiled.parse_failed) {
            out.push_back(parse_failure_issue("xsd-schema", *error, cpl.id));
            return std::nullopt;
        }
        out.push_back(ValidationIssue::make(IssueSeverity::Critical, Category::Schema,
                                            diagnostics::kXsdSchemaConstraintFailed,
                                            fmt::format("XSD validation aborted: schema parsed but "
                                                        "XsdValidator construction failed: {}",
                                                        error->debug_string()))
                          .with_location(cpl_location(cpl)));
        return std::nullopt;
    }
    const auto& validator = std::get<xml::xsd::XsdValidator>(compiled.validator);

    std::expected<xml::Document, xml::XmlError> doc = xml::parse(cpl.source_xml->shared());
    if (!doc) {
        out.push_back(parse_failure_issue("xml-instance", std::move(doc.error()), cpl.id));
        return std::nullopt;
    }

    {
        // The block closes before the return so that the destructor writes the summaries into
        // `out` first.
        CappedFindings findings(cpl, out);
        validate_document(validator, *doc, findings);
    }
    // The parsed document is returned even when violations were found; nullopt comes only from the
    // paths that stopped earlier.
    return std::move(*doc);
}

}  // namespace pelvane::constraints
