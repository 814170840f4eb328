// JSON output through the program's one pretty writer.
#include "cli/json_report.hpp"

#include "core/diagnostics/json.hpp"

namespace pelvane::cli {

// The package member is added and filled before the validation member, matching the member order
// the header gives for the document.
std::string render_json(const PackageJsonWriter& write_package,
                        const diagnostics::ValidationReport& report) {
    diagnostics::JsonTree result;
    diagnostics::make_object(result.value, 2);
    write_package(diagnostics::add_member(result.value, "package"));
    to_json(diagnostics::add_member(result.value, "validation"), report);
    return diagnostics::to_pretty_json(result.value);
}

// Uses the same pretty writer as render_json, so a run without a package member is formatted the
// same way.
std::string render_report_json(const diagnostics::ValidationReport& report) {
    diagnostics::JsonTree result;
    to_json(result.value, report);
    return diagnostics::to_pretty_json(result.value);
}

}  // namespace pelvane::cli
