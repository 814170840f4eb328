// The core-constraints validators: the shared structure checks, then the descriptor-list rule
// that the 2016 and 2020 editions add.
#include "core/constraints/core_validators.hpp"

#include "core/constraints/core_structure.hpp"

namespace pelvane::constraints {

using diagnostics::Category;
using diagnostics::CoreCheck;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;

namespace {

// Files one Error finding under the code that `core_code` gives for the edition's
// EssenceDescriptorList check, and appends `edition` to the message, so "2016" reads
// "EssenceDescriptorList is required per ST 2067-2:2016".
void require_descriptor_list(const cpl::CompositionPlaylist& cpl, diagnostics::CoreCodeFn core_code,
                             std::string_view edition, std::vector<ValidationIssue>& findings) {
    // Only the list's presence is tested, so a present list with no descriptors passes this rule.
    if (cpl.essence_descriptor_list) return;
    diagnostics::Location location;
    location.cpl_id = cpl.id;
    findings.push_back(ValidationIssue::make(IssueSeverity::Error, Category::Structure,
                                             core_code(CoreCheck::EssenceDescriptorList),
                                             "EssenceDescriptorList is required per ST 2067-2:" +
                                                 std::string(edition))
                           .with_location(std::move(location)));
}

}  // namespace

std::vector<ValidationIssue> CoreConstraints2013::validate_cpl(
    const cpl::CompositionPlaylist& cpl) const {
    std::vector<ValidationIssue> findings;
    // The 2013 edition runs the shared structure checks only, with no descriptor-list rule.
    validate_core_structure(cpl, &diagnostics::St2067_2_2013_Core::for_code, findings);
    return findings;
}

std::vector<ValidationIssue> CoreConstraints2016::validate_cpl(
    const cpl::CompositionPlaylist& cpl) const {
    std::vector<ValidationIssue> findings;
    validate_core_structure(cpl, &diagnostics::St2067_2_2016_Core::for_code, findings);
    // The structure findings come first in the result, and any descriptor-list finding follows
    // them.
    require_descriptor_list(cpl, &diagnostics::St2067_2_2016_Core::for_code, "2016", findings);
    return findings;
}

std::vector<ValidationIssue> CoreConstraints2020::validate_cpl(
    const cpl::CompositionPlaylist& cpl) const {
    std::vector<ValidationIssue> findings;
    validate_core_structure(cpl, &diagnostics::St2067_2_2020_Core::for_code, findings);
    require_descriptor_list(cpl, &diagnostics::St2067_2_2020_Core::for_code, "2020", findings);
    return findings;
}

}  // namespace pelvane::constraints
