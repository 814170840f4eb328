// The `validate` driver: options, rules, colour, input, package, structure pass, location
// filling, override rules, digest step, rendering and the exit decision, in that order.
#include "cli/validate_command.hpp"

#include "cli/colour.hpp"
#include "cli/digest_step.hpp"
#include "cli/json_report.hpp"
#include "cli/output.hpp"
#include "cli/package_stage.hpp"
#include "cli/rules_config.hpp"
#include "cli/summary_report.hpp"
#include "cli/text_reports.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/diagnostics/rules.hpp"
#include "core/package/input.hpp"
#include "core/storage/storage.hpp"
#include "core/validation/file_hasher.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include <unistd.h>

namespace pelvane::cli {
namespace {

// The largest permit count a counting semaphore of the digest phase can be given.
constexpr std::uint64_t kMaxHashConcurrency = 2305843009213693951ULL;  // 2^61 - 1

// Pairs each core spec choice from the command line with the validator's target. core_target_for
// scans it in order, so a choice missing from the table falls back to Auto.
constexpr std::array<std::pair<CoreSpecVersion, constraints::CoreSpecTarget>, 4> kCoreTargets{{
    {CoreSpecVersion::Auto, constraints::CoreSpecTarget::Auto},
    {CoreSpecVersion::V2013, constraints::CoreSpecTarget::V2013},
    {CoreSpecVersion::V2016, constraints::CoreSpecTarget::V2016},
    {CoreSpecVersion::V2020, constraints::CoreSpecTarget::V2020},
}};

// Settings gathered from the arguments before the package is read. rules is applied once the
// structure pass is done. app_targets and core_spec go into the CplValidatorConfig.
// skip_disk_checks reaches both the structure pass and the digest step.
struct ValidationOptions {
    diagnostics::RuleMap rules;
    std::optional<std::vector<constraints::AppSpecTarget>> app_targets;
    bool collapse_duplicates = false;
    bool skip_disk_checks = false;
    constraints::CoreSpecTarget core_spec = constraints::CoreSpecTarget::Auto;
};

// Gives three distinct results: nullopt for Auto (no list given), an empty list for None, and a
// one-element list for a named version. The return after the switch handles a value outside the
// listed enumerators.
std::optional<std::vector<constraints::AppSpecTarget>> app_targets_for(App2eSpecVersion choice) {
    using constraints::AppSpecTarget;
    switch (choice) {
        case App2eSpecVersion::Auto:
            return std::nullopt;
        case App2eSpecVersion::None:
            return std::vector<AppSpecTarget>{};
        case App2eSpecVersion::V2020:
            return std::vector<AppSpecTarget>{AppSpecTarget::V2020};
        case App2eSpecVersion::V2021:
            return std::vector<AppSpecTarget>{AppSpecTarget::V2021};
        case App2eSpecVersion::V2023:
            return std::vector<AppSpecTarget>{AppSpecTarget::V2023};
    }
    return std::nullopt;
}

constraints::CoreSpecTarget core_target_for(CoreSpecVersion choice) {
    for (const auto& [version, target] : kCoreTargets) {
        if (version == choice) return target;
    }
    return constraints::CoreSpecTarget::Auto;
}

// insert_or_assign lets the last entry for a key win, so the order of collect_rules' entries sets
// precedence. The end-to-end tests expect --rule options to beat the rules file, and a later
// --rule to beat an earlier one.
diagnostics::RuleMap to_rule_map(const std::vector<RuleEntry>& entries) {
    diagnostics::RuleMap rules;
    for (const auto& [key, word] : entries) {
        // The words were checked when read; a failure here is a broken invariant.
        const auto severity = diagnostics::parse_rule_severity(word);
        if (!severity) {
            std::fprintf(stderr, "internal error: unchecked rule severity %s\n", word.c_str());
            std::abort();
        }
        rules.insert_or_assign(key, *severity);
    }
    return rules;
}

// Builds the one-finding report printed when the input cannot be read and JSON was asked for. It
// is never passed through apply_rules, so a rule that turns PARSE-PACKAGE-FAILED off leaves it
// critical.
diagnostics::ValidationReport input_failure_report(const package::ErrorChain& error) {
    auto report = diagnostics::ValidationReport::make();
    report.add(
        diagnostics::ValidationIssue::make(
            diagnostics::IssueSeverity::Critical, diagnostics::Category::Structure,
            diagnostics::kParsePackageFailed,
            fmt::format("Failed to load IMF package: {}", error.message()))
            .with_suggestion("Ensure the directory contains VOLINDEX.xml and ASSETMAP.xml."));
    return report;
}

// Unlike an unreadable input, a parse failure is passed through the rules, so ParseError=off or
// =warn moves the finding to the suppressed or warning list.
diagnostics::ValidationReport parse_failure_report(const package::ImfError& error,
                                                   const diagnostics::RuleMap& rules) {
    auto report = diagnostics::ValidationReport::make();
    report.add(diagnostics::ValidationIssue::make(
        diagnostics::IssueSeverity::Critical, diagnostics::Category::Structure,
        diagnostics::PelvaneCode::ParseError,
        fmt::format("Failed to parse IMF package: {}", error.message())));
    return std::move(report).apply_rules(rules);
}

// Standard output of Markdown and CSV is the report document alone, so the per-file digest
// lines go to standard error there; JSON has none.
std::FILE* result_lines_stream(OutputFormat format) {
    switch (format) {
        case OutputFormat::Summary:
            return stdout;
        case OutputFormat::Markdown:
        case OutputFormat::Csv:
            return stderr;
        case OutputFormat::Json:
            break;
    }
    // JSON has no stream for result lines. cmd_validate also passes nullptr when the package
    // failed to parse.
    return nullptr;
}

// The colour was decided for standard output; lines sent elsewhere are coloured only on a
// terminal too.
bool result_lines_colour(OutputFormat format, bool use_color) {
    const std::FILE* stream = result_lines_stream(format);
    // Standard output's colour is taken as already decided. For Markdown and CSV, whose lines go
    // to standard error, colour also needs standard error to be a terminal.
    return use_color && (stream == stdout || ::isatty(STDERR_FILENO) == 1);
}

std::string render(OutputFormat format, const LoadedPackage& package,
                   const diagnostics::ValidationReport& report, bool use_color) {
    switch (format) {
        case OutputFormat::Json: {
            // render_json hands the package a slot to write itself into, so render_json alone
            // decides where the package object sits in the document.
            std::string text = render_json(
                [&](nlohmann::ordered_json& slot) { package.write_json(slot); }, report);
            text += '\n';
            return text;
        }
        case OutputFormat::Markdown:
            return render_markdown(package.report_view(), report);
        case OutputFormat::Csv:
            return render_csv(report);
        case OutputFormat::Summary:
            break;
    }
    // Summary is the fall-through, so a format the switch does not list is also rendered as a
    // summary.
    return render_summary(package.report_view(), report, use_color);
}

}  // namespace

std::expected<void, CommandError> cmd_validate(const ValidateArgs& args, CommandStage& stage) {
    const bool verify_hashes = !args.skip_hashes;
    // The concurrency bounds are checked first, so a bad value is reported as a usage error before
    // the digest library, the rules or the package are touched.
    if (args.hash_concurrency == 0) {
        return std::unexpected(usage_error("--hash-concurrency must be at least 1"));
    }
    if (args.hash_concurrency > kMaxHashConcurrency) {
        return std::unexpected(
            usage_error(fmt::format("--hash-concurrency must be at most {}", kMaxHashConcurrency)));
    }
    // The digest methods are loaded only when digests will be checked. With --skip-hashes this
    // step is never entered.
    if (verify_hashes) {
        stage.enter("starting the digest library");
        validation::load_digest_methods();
    }
    stage.enter("reading the rules");
    auto rule_entries = collect_rules(args.rules_config, args.rules);
    if (!rule_entries) return std::unexpected(rule_entries.error());

    ValidationOptions options;
    options.rules = to_rule_map(*rule_entries);
    options.app_targets = app_targets_for(args.app2e_spec);
    options.skip_disk_checks = args.skip_disk_checks;
    options.core_spec = core_target_for(args.core_spec);
    const constraints::CplValidatorConfig config{options.app_targets, std::nullopt, std::nullopt,
                                                 options.core_spec};

    const bool use_color = decide_colour(current_colour_environment(), args.format);
    // Progress display follows the colour decision, so it is shown only when colour is used.
    const bool show_progress = use_color;

    stage.enter("reading the package");
    auto input = package::read_package_input(args.path);
    // For JSON, a read failure becomes a report on standard output and the command succeeds. The
    // other formats return an error whose causes are printed under "Caused by:".
    if (!input) {
        if (args.format == OutputFormat::Json) {
            stage.enter("writing the report");
            return write_stdout(render_report_json(input_failure_report(input.error())) + "\n");
        }
        const auto chain = input.error().context(
            fmt::format("cannot read package at {}", storage::to_utf8_lossy(args.path)));
        return std::unexpected(CommandError{chain.message(), chain.causes()});
    }

    // The documents are read as the loader comes to them: reading and parsing are one stage.
    auto parsed = LoadedPackage::parse(std::move(*input));
    // Kept optional so that a parse failure can put a placeholder here. The digest step and render
    // dereference it on both paths.
    std::optional<LoadedPackage> package;
    diagnostics::ValidationReport report;
    if (parsed) {
        package.emplace(std::move(*parsed));
        stage.enter("validating the package");
        // The structure pass runs first, then locations are filled in, then rules are applied,
        // then duplicates are collapsed. Rules therefore see the finished findings, and collapsing
        // sees only what the rules kept.
        report = package->structure_pass(config, options.skip_disk_checks);
        package->enrich_cpl_locations(report);
        report = std::move(report).apply_rules(options.rules);
        if (options.collapse_duplicates) report.aggregate();
    } else {
        // The placeholder gives the renderers a package to describe. The e2e JSON shows its asset
        // map with an all-zero Id and the 1970 epoch date.
        report = parse_failure_report(parsed.error(), options.rules);
        package.emplace(LoadedPackage::placeholder());
    }

    if (verify_hashes) {
        stage.enter("verifying the digests");
        // A package that could not be loaded has no digests: no totals line claims any.
        std::FILE* const result_lines = parsed ? result_lines_stream(args.format) : nullptr;
        const DigestStepOptions digest{args.hash_concurrency, show_progress, result_lines,
                                       result_lines_colour(args.format, use_color),
                                       options.skip_disk_checks};
        // Digest findings are appended after apply_rules, so --rule options never change their
        // severity. A FILE-HASH-ERROR=off rule still leaves the run failing.
        for (auto& issue : run_digest_step(package->digest_input(), digest)) {
            report.add(std::move(issue));
        }
    }

    stage.enter("writing the report");
    // A failed write is returned before the exit decision. It therefore ends the run as an error
    // even with --exit-zero.
    if (auto written = write_stdout(render(args.format, *package, report, use_color)); !written) {
        return written;
    }

    // Once a JSON report is written, the exit status is always zero, whatever its findings.
    if (args.format == OutputFormat::Json) return {};
    // Only critical or error findings fail the run; warnings and suppressed findings do not.
    // --exit-zero turns the failure into success.
    if ((!report.critical.empty() || !report.errors.empty()) && !args.exit_zero) {
        return std::unexpected(CommandError{"Validation failed", {}});
    }
    return {};
}

}  // namespace pelvane::cli
