// End to end: every rule glob the README shows, switched off, moves the findings it names out of
// the report of a real package; a glob the README says matches nothing moves none. The README is
// read from the source tree, so an example added to it later is tried too.
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane::cli {
namespace {

using testing::run_pelvane;
using testing::source_path;

std::string readme_text() {
    std::ifstream in(source_path("README.md"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A rule key as the README writes it: the text before the severity of a KEY=SEVERITY pair,
// without quotes; a glob when it has a "*" and names a code.
std::string rule_key(std::string_view text) {
    if (text.starts_with("--rule")) text.remove_prefix(6);
    while (!text.empty() && (text.front() == ' ' || text.front() == '=' || text.front() == '\'')) {
        text.remove_prefix(1);
    }
    if (const auto equals = text.rfind('='); equals != std::string_view::npos) {
        text = text.substr(0, equals);
    }
    return std::string(text);
}

bool is_code_glob(const std::string& key) {
    return key.find('*') != std::string::npos && key.find_first_of(" \t'\"") == std::string::npos &&
           !key.starts_with("source:") && key.find_first_of(":/") != std::string::npos;
}

// Every glob of the README, in inline code or as the argument of --rule in a code block, mapped
// to whether the README says it matches nothing ("`KEY` none").
std::map<std::string, bool> readme_globs(const std::string& readme) {
    std::map<std::string, bool> globs;
    auto add = [&](const std::string& key, bool matches_nothing) {
        if (!is_code_glob(key)) return;
        const auto [at, added] = globs.emplace(key, matches_nothing);
        EXPECT_TRUE(added || at->second == matches_nothing)
            << "the README says both that " << key << " matches nothing and that it matches";
    };
    std::istringstream lines(readme);
    bool in_block = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("```")) {
            in_block = !in_block;
            continue;
        }
        if (in_block) {
            std::istringstream words(line);
            for (std::string word, previous; words >> word; previous = word) {
                if (previous == "--rule" || word.starts_with("--rule=")) add(rule_key(word), false);
            }
            continue;
        }
        for (auto open = line.find('`'); open != std::string::npos;) {
            const auto close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string_view after = std::string_view(line).substr(close + 1);
            add(rule_key(line.substr(open + 1, close - open - 1)),
                after.starts_with(" none") || after.starts_with(" matches none") ||
                    after.starts_with(" matches nothing"));
            open = line.find('`', close + 1);
        }
    }
    return globs;
}

std::size_t finding_count(const nlohmann::json& validation) {
    std::size_t n = 0;
    for (const char* list : {"critical", "errors", "warnings", "info"})
        n += validation[list].size();
    return n;
}

// Real packages whose reports hold findings of several standards: Photon's MERIDIAN package
// without its essence (ST 2067-2 and ST 2067-21 findings), and the bundled samples.
const char* const kGlobPackages[] = {"cli/testdata/packages/meridian-without-essence",
                                     "examples/sample-imp", "examples/ht-imp"};

nlohmann::json report_validation(const std::string& package, std::vector<std::string> extra) {
    std::vector<std::string> args = {"validate", source_path(package), "-f", "json",
                                     "--skip-hashes"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = run_pelvane(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return nlohmann::json::parse(result.out)["validation"];
}

TEST(ReadmeE2e, EveryRuleGlobShownMovesTheFindingsItNames) {
    const auto globs = readme_globs(readme_text());
    // The options table shows one; none found means the README's form changed under this test.
    ASSERT_FALSE(globs.empty());
    std::map<std::string, std::size_t> baseline;
    for (const char* package : kGlobPackages) {
        const auto validation = report_validation(package, {});
        EXPECT_FALSE(validation.contains("suppressed")) << package;
        baseline[package] = finding_count(validation);
    }
    for (const auto& [glob, matches_nothing] : globs) {
        SCOPED_TRACE(glob);
        std::size_t moved = 0;
        for (const char* package : kGlobPackages) {
            const auto validation = report_validation(package, {"--rule", glob + "=off"});
            const auto suppressed = validation.value("suppressed", nlohmann::json::array());
            for (const auto& finding : suppressed) {
                EXPECT_EQ(finding["context"]["suppressed_by"], glob) << finding.dump();
            }
            EXPECT_EQ(finding_count(validation) + suppressed.size(), baseline[package]) << package;
            moved += suppressed.size();
        }
        if (matches_nothing) {
            EXPECT_EQ(moved, 0u) << "the README says this glob matches nothing";
        } else {
            EXPECT_GT(moved, 0u) << "no finding of any package moved";
        }
    }
}

}  // namespace
}  // namespace pelvane::cli
