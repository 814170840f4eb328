// Namespace lookup and validator selection.
#include "core/constraints/validator_registry.hpp"

#include <array>
#include <memory>

#include "core/constraints/app2e_validators.hpp"
#include "core/constraints/core_validators.hpp"
#include "core/constraints/namespaces.hpp"
#include "core/types/text.hpp"

namespace pelvane::constraints {

namespace {

using Factory = ValidatorPtr (*)();

template <typename Validator>
ValidatorPtr make() {
    // Each call builds a new validator, so every caller owns what it gets.
    return std::make_unique<Validator>();
}

struct Entry {
    std::string_view ns;
    Factory factory;
};

// Several Application #2E namespaces share the App2E2021 validator. A namespace missing from this
// table resolves to nothing.
constexpr std::array<Entry, 10> kEntries = {{
    {kCore2013Namespace, &make<CoreConstraints2013>},
    {kCore2016Namespace, &make<CoreConstraints2016>},
    {kCore2020Namespace, &make<CoreConstraints2020>},
    {kApp2E2020Namespace, &make<App2E2020>},
    {kApp2E2014Namespace, &make<App2E2021>},
    {kApp2E2015Namespace, &make<App2E2021>},
    {kApp2E2016Namespace, &make<App2E2021>},
    {kApp2E2021Namespace, &make<App2E2021>},
    {kApp2E2023Namespace, &make<App2E2021>},
    {kApp2E5EDNamespace, &make<App2E2021>},
}};

void append_resolved(const ValidatorRegistry& registry, std::string_view ns,
                     std::vector<ValidatorPtr>& out) {
    // Unknown namespaces are dropped silently, so an unrecognised token adds no validator and no
    // finding.
    if (auto validator = registry.resolve_namespace(ns)) out.push_back(std::move(*validator));
}

std::optional<std::string_view> core_namespace(const CplValidatorConfig& config,
                                               const cpl::CompositionPlaylist& cpl) {
    // An explicit core_spec wins. Under Auto, a configured namespace comes next, then the CPL's
    // own namespace, where only 2013 and 2016 CPLs map to a core validator. Otherwise no core
    // validator runs.
    switch (config.core_spec) {
        case CoreSpecTarget::V2013:
            return kCore2013Namespace;
        case CoreSpecTarget::V2016:
            return kCore2016Namespace;
        case CoreSpecTarget::V2020:
            return kCore2020Namespace;
        case CoreSpecTarget::Auto:
            break;
    }
    if (config.core_namespace) return *config.core_namespace;
    if (cpl.namespace_.is<cpl::CplNamespace::Imf2013>()) return kCore2013Namespace;
    if (cpl.namespace_.is<cpl::CplNamespace::Imf2016>()) return kCore2016Namespace;
    return std::nullopt;
}

}  // namespace

std::optional<ValidatorPtr> BuiltinValidatorRegistry::resolve_namespace(std::string_view ns) const {
    // Returns the first exact match in kEntries, so case and surrounding white space count.
    for (const Entry& entry : kEntries) {
        if (entry.ns == ns) return entry.factory();
    }
    return std::nullopt;
}

std::string_view app_target_namespace(AppSpecTarget target) {
    switch (target) {
        case AppSpecTarget::V2020:
            return kApp2E2020Namespace;
        case AppSpecTarget::V2021:
            return kApp2E2021Namespace;
        case AppSpecTarget::V2023:
            return kApp2E2023Namespace;
    }
    // Reached only for a value outside the enumerators; it falls back to the 2023 namespace.
    return kApp2E2023Namespace;
}

std::vector<ValidatorPtr> select_cpl_validators(const CplValidatorConfig& config,
                                                const cpl::CompositionPlaylist& cpl) {
    const BuiltinValidatorRegistry registry;
    std::vector<ValidatorPtr> validators;
    // The core validator, if there is one, is placed before any application validator, and this
    // order sets the order of findings.
    if (const auto ns = core_namespace(config, cpl)) append_resolved(registry, *ns, validators);

    // The application sources exclude each other: explicit targets, else namespaces, else the
    // CPL's ApplicationIdentification split on white space. A token repeated there adds its
    // validator, and its findings, twice.
    if (config.app_targets) {
        for (AppSpecTarget target : *config.app_targets) {
            append_resolved(registry, app_target_namespace(target), validators);
        }
    } else if (config.app_namespaces) {
        for (const std::string& ns : *config.app_namespaces) {
            append_resolved(registry, ns, validators);
        }
    } else if (cpl.extension_properties && cpl.extension_properties->application_identification) {
        for (std::string_view token :
             types::split_white_space(*cpl.extension_properties->application_identification)) {
            append_resolved(registry, token, validators);
        }
    }
    return validators;
}

std::vector<diagnostics::ValidationIssue> run_cpl_validators(const CplValidatorConfig& config,
                                                             const cpl::CompositionPlaylist& cpl) {
    std::vector<diagnostics::ValidationIssue> findings;
    // Findings are joined in the order the validators were selected, each validator keeping its
    // own order.
    for (const auto& validator : select_cpl_validators(config, cpl)) {
        auto own = validator->validate_cpl(cpl);
        findings.insert(findings.end(), std::make_move_iterator(own.begin()),
                        std::make_move_iterator(own.end()));
    }
    return findings;
}

}  // namespace pelvane::constraints
