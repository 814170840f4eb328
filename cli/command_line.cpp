// The command line described to CLI11, with the value checks CLI11 does not make itself.
#include "cli/command_line.hpp"

#include "core/storage/storage.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <limits>

namespace pelvane::cli {
namespace {

// One row of a choice table, tying the exact text typed on the command line to its enum value and,
// for formats only, the line shown under --format in help.
template <typename E>
struct Choice {
    std::string_view text;
    E value;
    std::string_view help;
};

// Table order is the order format_help lists the formats and the order one_of shows them in its
// "not in {…}" message.
constexpr std::array<Choice<OutputFormat>, 4> kFormats{{
    {"summary", OutputFormat::Summary, "Human-readable summary with optional color"},
    {"markdown", OutputFormat::Markdown, "Markdown — tables and headers, embeddable in PRs"},
    {"csv", OutputFormat::Csv, "CSV — one row per issue, importable into Excel"},
    {"json", OutputFormat::Json, "Full JSON (ValidationResult with package + validation)"},
}};

// The help texts stay empty because only kFormats is read by format_help.
constexpr std::array<Choice<CoreSpecVersion>, 4> kCoreSpecs{{
    {"auto", CoreSpecVersion::Auto, ""},
    {"v2013", CoreSpecVersion::V2013, ""},
    {"v2016", CoreSpecVersion::V2016, ""},
    {"v2020", CoreSpecVersion::V2020, ""},
}};

// "none" and "auto" are separate values, so each is accepted as typed and maps to its own enum
// member.
constexpr std::array<Choice<App2eSpecVersion>, 5> kApp2eSpecs{{
    {"auto", App2eSpecVersion::Auto, ""},
    {"none", App2eSpecVersion::None, ""},
    {"v2020", App2eSpecVersion::V2020, ""},
    {"v2021", App2eSpecVersion::V2021, ""},
    {"v2023", App2eSpecVersion::V2023, ""},
}};

// Copies the texts into owned strings for one_of, whose validator keeps its own copy.
template <typename E, std::size_t N>
std::vector<std::string> choice_texts(const std::array<Choice<E>, N>& table) {
    std::vector<std::string> texts;
    for (const auto& choice : table) texts.emplace_back(choice.text);
    return texts;
}

// Linear search over the table. It is only called after CLI11 has run the one_of check built from
// this same table, so a text reaching the end of the loop means the table and the check no longer
// agree.
template <typename E, std::size_t N>
E choice_value(const std::array<Choice<E>, N>& table, const std::string& text) {
    for (const auto& choice : table) {
        if (choice.text == text) return choice.value;
    }
    // The IsMember check has already refused anything else.
    std::cerr << "internal error: unchecked choice value " << text << "\n";
    std::abort();
}

// Exact, case-sensitive membership; CLI11's message lists the values in table order.
CLI::Validator one_of(std::vector<std::string> texts) {
    // Builds "{summary,markdown,csv,json}" for the formats table. The same text is the validator's
    // description in help and the tail of its error, as in "JSON not in
    // {summary,markdown,csv,json}", because the comparison is case-sensitive.
    std::string listing = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) listing += ",";
        listing += texts[i];
    }
    listing += "}";
    // CLI11 treats an empty returned string as acceptance and any other string as the error
    // message.
    return CLI::Validator(
        [texts, listing](std::string& value) -> std::string {
            for (const auto& text : texts) {
                if (text == value) return {};
            }
            return value + " not in " + listing;
        },
        listing);
}

// Without this check, an empty PATH or "--rules-config=" would be accepted as a value. The empty
// description adds nothing to the help line.
const CLI::Validator kNonEmpty(
    [](std::string& value) -> std::string {
        return value.empty() ? "a value is required but none was supplied" : std::string{};
    },
    "");

// Applied only to --rule and --uuid. Paths are not checked, so they keep whatever bytes were
// typed.
const CLI::Validator kUtf8(
    [](std::string& value) -> std::string {
        return storage::is_valid_utf8(value) ? std::string{} : "invalid UTF-8 was detected";
    },
    "");

// Runs the same parser that converts the value after parsing, so any text it accepts is certain to
// convert at that later step. Zero passes here.
const CLI::Validator kHashConcurrency(
    [](std::string& value) -> std::string {
        return parse_hash_concurrency(value)
                   ? std::string{}
                   : "invalid value '" + value + "': expected an unsigned 64-bit integer";
    },
    "");

// One indented "- name: help" line per format, in table order, after the heading line.
std::string format_help() {
    std::string text = "Output format (summary = human-readable, json = full report)";
    for (const auto& choice : kFormats) {
        text += "\n    - ";
        text += choice.text;
        text += ": ";
        text += choice.help;
    }
    return text;
}

// CLI11 writes into these members during parse, so they must outlive app.parse and the reads that
// follow it. Enum options are held as text and converted only after parsing succeeds.
struct ParsedTexts {
    ValidateArgs validate;
    // Must equal the default_str of --hash-concurrency and the ValidateArgs default, so an absent
    // option converts to the same 8.
    std::string hash_concurrency = "8";
    std::string format = "summary";
    std::string core_spec = "auto";
    std::string app2e_spec = "auto";
    // Copied into ValidateArgs only when the option was given, so an absent option stays nullopt.
    std::string rules_config;
    CplArgs cpl;
    // Copied only when --uuid was counted, which keeps "--uuid=" (an empty uuid) apart from no
    // uuid at all.
    std::string uuid;
    std::string help_topic;
};

void define_validate(CLI::App& app, ParsedTexts& texts) {
    auto* validate = app.add_subcommand("validate", "Validate an IMF package structure");
    // An empty type_name keeps any type label off the positional in help.
    validate->add_option("PATH", texts.validate.path, "Path to the IMF package directory")
        ->required()
        ->type_name("")
        ->check(kNonEmpty);
    // disable_flag_override makes "--skip-hashes=false" a usage error instead of a way to switch
    // the flag off.
    validate
        ->add_flag("--skip-hashes", texts.validate.skip_hashes,
                   "Skip SHA-1/SHA-256 hash verification of assets against PKL")
        ->disable_flag_override();
    // Kept as text so the kHashConcurrency check can refuse "-1", "0x10" or a value that overflows
    // with its own message.
    validate
        ->add_option("--hash-concurrency", texts.hash_concurrency,
                     "Number of files to hash in parallel (default: 8)")
        ->type_name("HASH_CONCURRENCY")
        ->default_str("8")
        ->check(kHashConcurrency);
    validate->add_option("-f,--format", texts.format, format_help())
        ->type_name("FORMAT")
        ->default_str("summary")
        ->check(one_of(choice_texts(kFormats)));
    validate->add_option("--core-spec", texts.core_spec, "Core constraints spec version selection")
        ->type_name("CORE_SPEC")
        ->default_str("auto")
        ->check(one_of(choice_texts(kCoreSpecs)));
    validate
        ->add_option("--app2e-spec", texts.app2e_spec,
                     "Application profile selection (App2E + ST 2067-201 IAB plug-ins)")
        ->type_name("APP2E_SPEC")
        ->default_str("auto")
        ->check(one_of(choice_texts(kApp2eSpecs)));
    validate
        ->add_flag("--skip-disk-checks", texts.validate.skip_disk_checks,
                   "Skip file existence/size checks and MXF header validation. Only validates "
                   "XML documents (ASSETMAP, PKL, CPL, VOLINDEX)")
        ->disable_flag_override();
    validate
        ->add_flag("--exit-zero", texts.validate.exit_zero,
                   "Always exit with code 0, even when validation errors are found")
        ->disable_flag_override();
    validate
        ->add_option("--rules-config", texts.rules_config,
                     "Path to a JSON rules config file with ESLint-style severity overrides")
        ->type_name("PATH")
        ->check(kNonEmpty);
    // type_size(1), expected(1) and allow_extra_args(false) make each --rule take exactly one
    // value, so a following positional such as "pkg" is never read as a second rule. TakeAll keeps
    // every occurrence, in order.
    validate
        ->add_option("--rule", texts.validate.rules,
                     "Inline rule severity override (repeatable). Format: RULE=SEVERITY where "
                     "SEVERITY is off|info|warn|error|critical. Example: --rule "
                     "SegmentDuration=off --rule FileNotFound=critical")
        ->type_name("RULE=SEVERITY")
        ->type_size(1)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(kUtf8);
}

void define_cpl(CLI::App& app, ParsedTexts& texts) {
    auto* cpl = app.add_subcommand("cpl", "Show detailed CPL information");
    cpl->add_option("PATH", texts.cpl.path,
                    "Path to the IMF package directory or a single CPL XML file")
        ->required()
        ->type_name("")
        ->check(kNonEmpty);
    // Checked only for valid UTF-8; any text, including "not-a-uuid", is accepted.
    cpl->add_option("-u,--uuid", texts.uuid,
                    "CPL UUID (optional, shows first CPL if not specified). Ignored when PATH is "
                    "a single CPL file")
        ->type_name("UUID")
        ->check(kUtf8);
}

// Forms CLI11 reads differently from the usual convention: "-f=csv" (CLI11 keeps the "=") and
// "--rule=" (CLI11 sees no value at all). Both become an option followed by its value.
std::vector<std::string> split_attached_values(const std::vector<std::string>& args) {
    // For these short options the argument is always split at its first '=': "-f=csv" becomes
    // "-f", "csv", and "-u==x" becomes "-u", "=x".
    static constexpr std::array<std::string_view, 2> kShort{"-f", "-u"};
    // Long options are split only when nothing follows the '=': "--rule=" becomes "--rule", "".
    // "--rule=a=off" passes through unchanged for CLI11 to read itself.
    static constexpr std::array<std::string_view, 7> kLong{
        "--hash-concurrency", "--format", "--core-spec", "--app2e-spec",
        "--rules-config",     "--rule",   "--uuid"};
    std::vector<std::string> out;
    // After "--" every argument is positional, so "--rule=" there stays a path.
    bool options_ended = false;
    for (const auto& arg : args) {
        const std::string_view text = arg;
        const auto equals = text.find('=');
        // "--" contains no '=', so it always goes through this branch: it is pushed unchanged and
        // sets options_ended for everything after it.
        if (options_ended || equals == std::string_view::npos) {
            options_ended = options_ended || text == "--";
            out.push_back(arg);
            continue;
        }
        const std::string_view name = text.substr(0, equals);
        const std::string_view value = text.substr(equals + 1);
        const bool is_short = std::find(kShort.begin(), kShort.end(), name) != kShort.end();
        const bool is_long = std::find(kLong.begin(), kLong.end(), name) != kLong.end();
        // "--format=json" is neither short nor empty-valued, so it is pushed unchanged.
        if (is_short || (is_long && value.empty())) {
            out.emplace_back(name);
            out.emplace_back(value);
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

// Renders the top-level help directly, without the help exception CLI11 raises during parsing.
std::string top_help(const CLI::App& app) {
    return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
}

}  // namespace

// At most one leading '+' is stripped, so "++1" fails on its second '+'. A bare "+" is empty after
// stripping and is refused.
std::optional<std::uint64_t> parse_hash_concurrency(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Refuses before multiplying when value*10+digit would pass the maximum. For
        // "18446744073709551616", the last digit is 6 with value 1844674407370955161, which is
        // greater than (max−6)/10 = 1844674407370955160, so the text is refused. With a last digit
        // of 5 the two are equal, and the maximum is accepted.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args,
                                                std::ostream& out, std::ostream& err) {
    // Only the last component names the program, so "/usr/local/bin/pelvane" prints as "Usage:
    // pelvane". With no args at all, the literal name is used.
    const std::string program =
        args.empty() ? std::string("pelvane") : std::filesystem::path(args[0]).filename().string();
    CLI::App app("SMPTE ST 2067 IMF validator", program);
    // At most one here so that an unknown option is reported as such; none is refused below.
    app.require_subcommand(0, 1);
    // Declared before the subcommands, whose options keep references to its members.
    ParsedTexts texts;
    define_validate(app, texts);
    define_cpl(app, texts);
    auto* help =
        app.add_subcommand("help", "Print this message or the help of the given subcommand");
    help->add_option("COMMAND", texts.help_topic, "The subcommand whose help to print")
        ->type_name("");

    // Only the program path was given: the full help goes to standard error and ends with status
    // 2, unlike a requested help.
    if (args.size() <= 1) {
        err << top_help(app);
        return ParseExit{2};
    }

    const auto split = split_attached_values({args.begin() + 1, args.end()});
    // CLI11's vector overload of parse consumes arguments from the back, so the list is handed
    // over in reverse.
    std::vector<std::string> reversed(split.rbegin(), split.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help to out or the error to err and returns its code. Help returns 0,
        // and every other code is folded into 2, so all parser usage errors share one status.
        const int code = app.exit(e, out, err);
        return ParseExit{code == 0 ? 0 : 2};
    }

    // require_subcommand(0, 1) lets a bare option list through CLI11, so the missing subcommand is
    // refused here, in the same two-line style.
    if (app.get_subcommands().empty()) {
        err << "A subcommand is required\nRun with --help for more information.\n";
        return ParseExit{2};
    }

    // "help" is an ordinary subcommand, so its topic is matched by hand against the three
    // subcommand names; anything else is a usage error.
    if (help->parsed()) {
        if (texts.help_topic.empty()) {
            out << top_help(app);
            return ParseExit{0};
        }
        if (texts.help_topic == "validate" || texts.help_topic == "cpl" ||
            texts.help_topic == "help") {
            // The subcommand's help is rendered with the program name prefixed.
            out << app.get_subcommand(texts.help_topic)->help(app.get_name());
            return ParseExit{0};
        }
        err << "unrecognized subcommand '" << texts.help_topic << "'\n"
            << "Run with --help for more information.\n";
        return ParseExit{2};
    }

    if (app.got_subcommand("cpl")) {
        CplArgs cpl = texts.cpl;
        // count is used instead of emptiness so that "--uuid=" gives an empty uuid rather than
        // none.
        if (app.get_subcommand("cpl")->count("--uuid") > 0) cpl.uuid = texts.uuid;
        return Cli{cpl};
    }

    // The only subcommand left after help and cpl.
    ValidateArgs validate = texts.validate;
    auto* sub = app.get_subcommand("validate");
    // Cannot be nullopt, because kHashConcurrency accepted this text. A zero still gets through
    // here.
    validate.hash_concurrency = *parse_hash_concurrency(texts.hash_concurrency);
    validate.format = choice_value(kFormats, texts.format);
    validate.core_spec = choice_value(kCoreSpecs, texts.core_spec);
    validate.app2e_spec = choice_value(kApp2eSpecs, texts.app2e_spec);
    // Set only when given; the empty value is already refused by kNonEmpty.
    if (sub->count("--rules-config") > 0) validate.rules_config = texts.rules_config;
    return Cli{validate};
}

}  // namespace pelvane::cli
