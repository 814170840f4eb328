// ConstraintsValidator: one CPL constraint validator (a core-constraints edition or an
// Application #2E edition), and the registry that turns a namespace URI into one.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "core/diagnostics/issue.hpp"

namespace pelvane::constraints {

class ConstraintsValidator {
  public:
    virtual ~ConstraintsValidator() = default;

    // The standard the validator checks against; a display name only.
    virtual std::string_view spec_id() const = 0;
    // Every finding for the CPL, in check order. Never fails.
    virtual std::vector<diagnostics::ValidationIssue> validate_cpl(
        const cpl::CompositionPlaylist& cpl) const = 0;
};

using ValidatorPtr = std::unique_ptr<ConstraintsValidator>;

class ValidatorRegistry {
  public:
    virtual ~ValidatorRegistry() = default;

    // A new validator for a namespace URI, compared whole and byte for byte; none when unknown.
    virtual std::optional<ValidatorPtr> resolve_namespace(std::string_view ns) const = 0;
};

}  // namespace pelvane::constraints
