// Application #2E validators: identification check first, then the shared checks.
#include "core/constraints/app2e_validators.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/constraints/app2e_composition_checks.hpp"
#include "core/constraints/namespaces.hpp"
#include "core/types/text.hpp"

namespace pelvane::constraints {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

namespace {

// The next line checks this table index against the expected code at compile time, so a reordered
// 2023 code table stops the build instead of filing the mismatch under another code.
constexpr std::string_view kApp2e2023AppIdMismatch = diagnostics::APP2E_2023_CODES[64];
static_assert(kApp2e2023AppIdMismatch == "ST2067-21:2023:7.1/AppIdMismatch");

// The 2020 edition accepts only its own namespace; in each of these arrays the first entry is the
// URI the mismatch message quotes.
constexpr std::array<std::string_view, 1> kApp2E2020Own = {kApp2E2020Namespace};
// ST 2067-21:2023 CPLs name the 5ED URI; it is this validator's own too.
constexpr std::array<std::string_view, 2> kApp2E2021Own = {kApp2E2021Namespace, kApp2E5EDNamespace};

}  // namespace

void check_application_identification(const cpl::CompositionPlaylist& cpl,
                                      std::span<const std::string_view> own_uris,
                                      std::string_view code,
                                      std::vector<ValidationIssue>& findings) {
    // A CPL with no ExtensionProperties, or none naming an ApplicationIdentification, has nothing
    // to compare and gets no finding.
    if (!cpl.extension_properties || !cpl.extension_properties->application_identification) {
        return;
    }
    const std::string& identification = *cpl.extension_properties->application_identification;
    // The element holds a list of URIs; a CPL may conform to several applications at once.
    for (std::string_view token : types::split_white_space(identification)) {
        // One matching token is enough: with own URIs {A, B}, the value "X B" passes because its
        // second token matches.
        if (std::ranges::find(own_uris, token) != own_uris.end()) return;
    }
    diagnostics::Location location;
    location.cpl_id = cpl.id;
    // At most one Warning per CPL, however many tokens fail to match; the message quotes the whole
    // element text.
    findings.push_back(
        ValidationIssue::make(IssueSeverity::Warning, Category::Metadata, code,
                              fmt::format("ApplicationIdentification '{}' does not match Table 15 "
                                          "value '{}'",
                                          identification, own_uris.front()))
            .with_location(std::move(location)));
}

std::vector<ValidationIssue> App2E2020::validate_cpl(const cpl::CompositionPlaylist& cpl) const {
    std::vector<ValidationIssue> findings;
    check_application_identification(cpl, kApp2E2020Own, diagnostics::kApp2e2020AppIdMismatch,
                                     findings);
    // Identification findings come before the shared ones because of this call order; the 2020
    // edition passes false so HT J2K is not allowed.
    App2E2021::validate_all(cpl, false, findings);
    return findings;
}

std::vector<ValidationIssue> App2E2021::validate_cpl(const cpl::CompositionPlaylist& cpl) const {
    std::vector<ValidationIssue> findings;
    check_application_identification(cpl, kApp2E2021Own, kApp2e2023AppIdMismatch, findings);
    // The 2023 edition runs the same shared checks with HT J2K allowed.
    App2E2021::validate_all(cpl, true, findings);
    return findings;
}

void App2E2021::validate_all(const cpl::CompositionPlaylist& cpl, bool ht_allowed,
                             std::vector<ValidationIssue>& findings) {
    app2e_validate_all(cpl, ht_allowed, findings);
}

}  // namespace pelvane::constraints
