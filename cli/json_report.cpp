// JSON output through the program's one pretty writer.
#include "cli/json_report.hpp"

#include "core/diagnostics/json.hpp"

namespace pelvane::cli {

std::string render_json(const nlohmann::ordered_json& package,
                        const diagnostics::ValidationReport& report) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["package"] = package;
    result["validation"] = report;
    return diagnostics::to_pretty_json(result);
}

std::string render_report_json(const diagnostics::ValidationReport& report) {
    return diagnostics::to_pretty_json(nlohmann::ordered_json(report));
}

}  // namespace pelvane::cli
