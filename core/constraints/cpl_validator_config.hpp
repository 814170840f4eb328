// The edition choices of the command line for the CPL constraint validators, handed to the
// package structure pass and read, never changed, by the validator selection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelvane::constraints {

enum class CoreSpecTarget : std::uint8_t { V2013 = 0, V2016 = 1, V2020 = 2, Auto = 3 };
enum class AppSpecTarget : std::uint8_t { V2020, V2021, V2023 };

struct CplValidatorConfig {
    // Absent: detect from each CPL; empty: no application-profile validator.
    std::optional<std::vector<AppSpecTarget>> app_targets;
    std::optional<std::string> core_namespace;
    std::optional<std::vector<std::string>> app_namespaces;
    CoreSpecTarget core_spec = CoreSpecTarget::Auto;
};

}  // namespace pelvane::constraints
