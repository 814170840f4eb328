// The built-in registry of CPL constraint validators and the per-CPL selection from the user's
// edition choices, the CPL's namespace and its ApplicationIdentification.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/constraints/constraints_validator.hpp"
#include "core/constraints/cpl_validator_config.hpp"

namespace pelvane::constraints {

// Knows the published ST 2067-2 and ST 2067-21 URIs, plus the 5ED URI of ST 2067-21:2023 CPLs.
class BuiltinValidatorRegistry final : public ValidatorRegistry {
  public:
    std::optional<ValidatorPtr> resolve_namespace(std::string_view ns) const override;
};

// The URI an application target stands for.
std::string_view app_target_namespace(AppSpecTarget target);

// The validators for one CPL in the order they run: the core validator first (when one is
// chosen), then the application validators. Unknown URIs are skipped without a finding.
std::vector<ValidatorPtr> select_cpl_validators(const CplValidatorConfig& config,
                                                const cpl::CompositionPlaylist& cpl);

// Runs every selected validator on the CPL and returns their findings in run order.
std::vector<diagnostics::ValidationIssue> run_cpl_validators(const CplValidatorConfig& config,
                                                             const cpl::CompositionPlaylist& cpl);

}  // namespace pelvane::constraints
