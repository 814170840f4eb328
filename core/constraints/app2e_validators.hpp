// The two ST 2067-21 Application #2E validators: the application identification check, then the
// Application #2E composition and image checks, with or without HT J2K allowed.
#pragma once

#include <span>
#include <string_view>

#include "core/constraints/constraints_validator.hpp"

namespace pelvane::constraints {

class App2E2020 final : public ConstraintsValidator {
  public:
    std::string_view spec_id() const override { return "ST 2067-21:2020 (App2E)"; }
    std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const override;
};

class App2E2021 final : public ConstraintsValidator {
  public:
    std::string_view spec_id() const override { return "ST 2067-21:2023 (App2E)"; }
    std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const override;

    // The Application #2E checks shared by both editions; HT J2K is allowed only from 2021 on.
    static void validate_all(const cpl::CompositionPlaylist& cpl, bool ht_allowed,
                             std::vector<diagnostics::ValidationIssue>& findings);
};

// Appends the AppIdMismatch Warning when the CPL has an ApplicationIdentification of which no
// white-space separated token is one of `own_uris` (the first is the one the message names).
void check_application_identification(const cpl::CompositionPlaylist& cpl,
                                      std::span<const std::string_view> own_uris,
                                      std::string_view code,
                                      std::vector<diagnostics::ValidationIssue>& findings);

}  // namespace pelvane::constraints
