// The CPL reader pipeline. The text is parsed once, without namespace processing, and both the
// unknown-token scan and the data binding work on that tree of the original text.
#include "core/cpl/reader.hpp"
#include "core/cpl/value_types.hpp"

#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/assetmap/root_namespace.hpp"
#include "core/bind/record.hpp"
#include "core/cpl/cpl_records.hpp"
#include "core/cpl/signature_check.hpp"
#include "core/cpl/strict_checks.hpp"
#include "core/cpl/unknown_token_scan.hpp"

namespace pelvane::cpl {
namespace {

using Result = std::expected<CompositionPlaylist, CplParseError>;

Result fail(CplParseError::Variant error) {
    return std::unexpected(CplParseError(std::move(error)));
}

// The scan's verdict: nothing, or the error that ends the read.
std::optional<CplParseError> run_unknown_token_scan(
    const std::expected<xml::Document, bind::BindError>& tree) {
    if (!tree) {
        return CplParseError(CplParseError::StrictUnknownXml{
            fmt::format("unknown token scan failed: {}", tree.error().message())});
    }
    const std::set<std::string> findings = scan_unknown_tokens(*tree);
    if (findings.empty()) return std::nullopt;
    return CplParseError(
        CplParseError::StrictUnknownXml{fmt::format("{}", fmt::join(findings, ", "))});
}

}  // namespace

Result parse_cpl_with_options(std::shared_ptr<const std::string> shared,
                              const CplParseOptions& options) {
    if (!shared) shared = std::make_shared<const std::string>();
    const std::string_view text = *shared;
    auto signature = check_signature(text, options);
    if (!signature) return std::unexpected(std::move(signature.error()));

    // A CPL ends at its root's end tag; stray text after it is the schema check's to report.
    const auto tree = bind::parse_document_to_root_end(shared);
    CplNamespace ns =
        classify_cpl_namespace(tree ? assetmap::detect_root_namespace(*tree) : std::nullopt);
    if (options.strict_unknown_xml) {
        if (auto error = run_unknown_token_scan(tree)) return std::unexpected(std::move(*error));
    }
    if (!tree) return fail(CplParseError::Xml{tree.error()});
    auto cpl = read_composition_playlist(*tree);
    if (!cpl) return fail(CplParseError::Xml{std::move(cpl.error())});

    if (options.strict_schema) {
        if (auto violation = check_strict_structure(cpl->segment_list)) {
            return fail(CplParseError::StrictSchema{std::move(*violation)});
        }
    }
    cpl->namespace_ = std::move(ns);
    cpl->has_signer = signature->has_signer;
    cpl->has_signature = signature->has_signature;
    cpl->source_xml = SharedText(std::move(shared));
    return std::move(*cpl);
}

// The one copy of a borrowed text.
Result parse_cpl_with_options(std::string_view text, const CplParseOptions& options) {
    return parse_cpl_with_options(std::make_shared<const std::string>(text), options);
}

Result parse_cpl(std::string_view text) {
    return parse_cpl_with_options(text, CplParseOptions{});
}

Result parse_cpl(std::shared_ptr<const std::string> text) {
    return parse_cpl_with_options(std::move(text), CplParseOptions{});
}

}  // namespace pelvane::cpl
