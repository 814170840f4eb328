// The three ST 2067-2 core-constraints validators: one body, the codes of their own edition.
#pragma once

#include "core/constraints/constraints_validator.hpp"

namespace pelvane::constraints {

class CoreConstraints2013 final : public ConstraintsValidator {
  public:
    std::string_view spec_id() const override { return "ST 2067-2:2013"; }
    std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const override;
};

// Also requires an EssenceDescriptorList.
class CoreConstraints2016 final : public ConstraintsValidator {
  public:
    std::string_view spec_id() const override { return "ST 2067-2:2016"; }
    std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const override;
};

// Also requires an EssenceDescriptorList.
class CoreConstraints2020 final : public ConstraintsValidator {
  public:
    std::string_view spec_id() const override { return "ST 2067-2:2020"; }
    std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const override;
};

}  // namespace pelvane::constraints
