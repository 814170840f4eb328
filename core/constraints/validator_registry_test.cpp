// Namespace lookup, validator selection from the edition choices, the CPL namespace and the
// ApplicationIdentification list, and the application identification check.
#include "core/constraints/validator_registry.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constraints/app2e_validators.hpp"
#include "core/constraints/cpl_builder_for_test.hpp"
#include "core/constraints/namespaces.hpp"

namespace pelvane::constraints {
namespace {

using testing::compliant_cpl;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Collects the spec_id of each selected validator in selection order, so the assertions compare
// plain strings and also check the order in which the validators will run.
std::vector<std::string> spec_ids(const std::vector<ValidatorPtr>& validators) {
    std::vector<std::string> out;
    for (const auto& validator : validators) out.emplace_back(validator->spec_id());
    return out;
}

// Each published URI must map to exactly one validator, and every ST 2067-21 URI except the 2020
// one maps to the 2023 App2E validator. The rows that expect no validator show that the lookup
// does not normalise its input: a schemas path for the 2020 core, a trailing slash, a leading
// space, an upper-case scheme, https, a lower-case 5ed and an unlisted part number all miss.
TEST(BuiltinValidatorRegistry, ResolvesThePublishedUrisExactly) {
    const struct {
        std::string_view ns;
        std::string_view spec_id;  // empty: no validator
    } cases[] = {
        {"http://www.smpte-ra.org/schemas/2067-2/2013", "ST 2067-2:2013"},
        {"http://www.smpte-ra.org/schemas/2067-2/2016", "ST 2067-2:2016"},
        {"http://www.smpte-ra.org/ns/2067-2/2020", "ST 2067-2:2020"},
        {"http://www.smpte-ra.org/ns/2067-21/2020", "ST 2067-21:2020 (App2E)"},
        {"http://www.smpte-ra.org/schemas/2067-21/2014", "ST 2067-21:2023 (App2E)"},
        {"http://www.smpte-ra.org/schemas/2067-21/2015", "ST 2067-21:2023 (App2E)"},
        {"http://www.smpte-ra.org/schemas/2067-21/2016", "ST 2067-21:2023 (App2E)"},
        {"http://www.smpte-ra.org/ns/2067-21/2021", "ST 2067-21:2023 (App2E)"},
        {"http://www.smpte-ra.org/ns/2067-21/2023", "ST 2067-21:2023 (App2E)"},
        {"http://www.smpte-ra.org/ns/2067-21/5ED", "ST 2067-21:2023 (App2E)"},
        // Compared whole and byte for byte.
        {"http://www.smpte-ra.org/schemas/2067-2/2020", ""},
        {"http://www.smpte-ra.org/ns/2067-2/2020/", ""},
        {" http://www.smpte-ra.org/ns/2067-2/2020", ""},
        {"HTTP://www.smpte-ra.org/ns/2067-2/2020", ""},
        {"https://www.smpte-ra.org/ns/2067-2/2020", ""},
        {"http://www.smpte-ra.org/ns/2067-21/5ed", ""},
        {"http://www.smpte-ra.org/schemas/2067-20/2016", ""},
        {"", ""},
    };
    // One registry serves every case, since resolve_namespace is const and keeps no state between
    // lookups.
    const BuiltinValidatorRegistry registry;
    for (const auto& c : cases) {
        auto validator = registry.resolve_namespace(c.ns);
        // An empty expected id marks a row whose lookup must return no validator, including the
        // row whose namespace is itself empty.
        if (c.spec_id.empty()) {
            EXPECT_FALSE(validator.has_value()) << c.ns;
        } else {
            // ASSERT rather than EXPECT, so a missing validator ends the case before the empty
            // optional is dereferenced on the next line.
            ASSERT_TRUE(validator.has_value()) << c.ns;
            EXPECT_EQ((*validator)->spec_id(), c.spec_id) << c.ns;
        }
    }
}

// Starts from the compliant test CPL and swaps in the given namespace. ExtensionProperties is
// touched only when an identification is given; emplace then replaces any existing properties with
// a default-constructed one that carries just that identification.
cpl::CompositionPlaylist cpl_in(cpl::CplNamespace ns,
                                std::optional<std::string> application = std::nullopt) {
    auto cpl = compliant_cpl();
    cpl.namespace_ = std::move(ns);
    if (application) {
        cpl.extension_properties.emplace();
        cpl.extension_properties->application_identification = std::move(application);
    }
    return cpl;
}

// Two IMF editions, a D-Cinema namespace and an Other namespace that carries an arbitrary URI;
// each drives a different core choice below.
const cpl::CplNamespace kImf2013{cpl::CplNamespace::Imf2013{}};
const cpl::CplNamespace kImf2016{cpl::CplNamespace::Imf2016{}};
const cpl::CplNamespace kDCinema{cpl::CplNamespace::DCinema2006{}};
const cpl::CplNamespace kOther{cpl::CplNamespace::Other{"http://example.com/cpl"}};

// With Auto the core edition follows the CPL namespace: Imf2013 gives 2013 and Imf2016 gives 2016,
// and neither ever gives 2020. D-Cinema and Other give no core validator at all. An explicit
// edition wins over the namespace, even for a non-IMF CPL.
TEST(SelectCplValidators, CoreValidatorByChoiceOrNamespace) {
    const struct {
        CoreSpecTarget core;
        cpl::CplNamespace ns;
        std::vector<std::string> expected;
    } cases[] = {
        {CoreSpecTarget::Auto, kImf2013, {"ST 2067-2:2013"}},
        {CoreSpecTarget::Auto, kImf2016, {"ST 2067-2:2016"}},  // never 2020 by itself
        {CoreSpecTarget::Auto, kDCinema, {}},
        {CoreSpecTarget::Auto, kOther, {}},
        {CoreSpecTarget::V2013, kImf2016, {"ST 2067-2:2013"}},
        {CoreSpecTarget::V2016, kImf2013, {"ST 2067-2:2016"}},
        {CoreSpecTarget::V2020, kImf2013, {"ST 2067-2:2020"}},
        {CoreSpecTarget::V2020, kDCinema, {"ST 2067-2:2020"}},
        {CoreSpecTarget::V2020, kOther, {"ST 2067-2:2020"}},
    };
    // A fresh config per case means only core_spec differs between rows; the failure message
    // prints the enum as an integer next to the namespace's debug text.
    for (const auto& c : cases) {
        CplValidatorConfig config;
        config.core_spec = c.core;
        EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(c.ns))),
                    ElementsAreArray(c.expected))
            << static_cast<int>(c.core) << " " << cpl::debug_string(c.ns);
    }
}

// The core_namespace override goes through the registry lookup, so any URI it resolves fills the
// core slot, even an application URI. An unresolvable URI leaves the slot empty and raises no
// error.
TEST(SelectCplValidators, CoreNamespaceOverrideResolvesWhateverItNames) {
    CplValidatorConfig config;
    config.core_namespace = std::string(kCore2020Namespace);
    EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(kImf2013))),
                ElementsAre("ST 2067-2:2020"));
    config.core_namespace = std::string(kApp2E2020Namespace);
    EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(kImf2013))),
                ElementsAre("ST 2067-21:2020 (App2E)"));
    config.core_namespace = "urn:unknown";
    EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(kImf2013))), IsEmpty());
    // An explicit edition wins over the override.
    config.core_spec = CoreSpecTarget::V2016;
    EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(kImf2013))),
                ElementsAre("ST 2067-2:2016"));
}

constexpr std::string_view k2013 = "ST 2067-2:2013";
constexpr std::string_view kApp2020 = "ST 2067-21:2020 (App2E)";
constexpr std::string_view kApp2023 = "ST 2067-21:2023 (App2E)";

// With app_targets and app_namespaces both unset, validators come from the
// ApplicationIdentification tokens. Tokens are split on whitespace, including newlines and U+3000,
// and unknown tokens are dropped. Duplicates are kept, and a core URI adds the core validator a
// second time. An empty target list selects none and ignores the identification; V2021 maps to the
// 2023 validator. Namespaces replace the identification, and targets win over namespaces.
TEST(SelectCplValidators, ApplicationValidatorsByTargetsNamespacesOrIdentification) {
    const std::string two_lines =
        "http://www.smpte-ra.org/ns/2067-21/2020\n"
        "http://www.smpte-ra.org/ns/2067-21/2021";
    const struct {
        std::string_view name;
        std::optional<std::vector<AppSpecTarget>> targets;
        std::optional<std::vector<std::string>> namespaces;
        std::optional<std::string> identification;
        std::vector<std::string_view> expected;
    } cases[] = {
        {"auto, no identification", std::nullopt, std::nullopt, std::nullopt, {k2013}},
        {"auto, 2020",
         std::nullopt,
         std::nullopt,
         "http://www.smpte-ra.org/ns/2067-21/2020",
         {k2013, kApp2020}},
        {"auto, two URIs on two lines",
         std::nullopt,
         std::nullopt,
         two_lines,
         {k2013, kApp2020, kApp2023}},
        {"auto, unknown token and a known one",
         std::nullopt,
         std::nullopt,
         "  http://www.smpte-ra.org/schemas/2067-20/2016\u3000"
         "http://www.smpte-ra.org/schemas/2067-21/2016  ",
         {k2013, kApp2023}},
        {"auto, the same application twice",
         std::nullopt,
         std::nullopt,
         "http://www.smpte-ra.org/ns/2067-21/2021 http://www.smpte-ra.org/ns/2067-21/2023",
         {k2013, kApp2023, kApp2023}},
        {"auto, a core URI among the tokens",
         std::nullopt,
         std::nullopt,
         "http://www.smpte-ra.org/schemas/2067-2/2013",
         {k2013, k2013}},
        {"auto, 5ED",
         std::nullopt,
         std::nullopt,
         "http://www.smpte-ra.org/ns/2067-21/5ED",
         {k2013, kApp2023}},
        {"none",
         std::vector<AppSpecTarget>{},
         std::nullopt,
         "http://www.smpte-ra.org/ns/2067-21/2020",
         {k2013}},
        {"v2020", std::vector{AppSpecTarget::V2020}, std::nullopt, std::nullopt, {k2013, kApp2020}},
        {"v2021",
         std::vector{AppSpecTarget::V2021},
         std::nullopt,
         "http://www.smpte-ra.org/ns/2067-21/2020",
         {k2013, kApp2023}},
        {"v2023", std::vector{AppSpecTarget::V2023}, std::nullopt, std::nullopt, {k2013, kApp2023}},
        {"namespaces instead of the identification",
         std::nullopt,
         std::vector<std::string>{"urn:x", std::string(kApp2E2020Namespace)},
         "http://www.smpte-ra.org/ns/2067-21/2021",
         {k2013, kApp2020}},
        {"targets before namespaces",
         std::vector{AppSpecTarget::V2023},
         std::vector<std::string>{std::string(kApp2E2020Namespace)},
         std::nullopt,
         {k2013, kApp2023}},
    };
    // core_spec keeps its default here, so every row expects the 2013 core validator first, taken
    // from the kImf2013 namespace.
    for (const auto& c : cases) {
        CplValidatorConfig config;
        config.app_targets = c.targets;
        config.app_namespaces = c.namespaces;
        EXPECT_THAT(spec_ids(select_cpl_validators(config, cpl_in(kImf2013, c.identification))),
                    ElementsAreArray(c.expected))
            << c.name;
    }
}

// A default-constructed config selects by namespace and identification. The findings are compared
// in order, so the two identical codes show one finding from each run of the core validator.
TEST(SelectCplValidators, FindingsOfEachValidatorInRunOrder) {
    // The CPL names a core URI as well, so its core checks run twice; the signature notice of a
    // 2016 CPL shows it.
    auto cpl = cpl_in(kImf2016, "http://www.smpte-ra.org/schemas/2067-2/2016");
    const auto findings = run_cpl_validators({}, cpl);
    EXPECT_THAT(testing::codes(findings), ElementsAre("ST2067-2:2016:8/DigitalSignature",
                                                      "ST2067-2:2016:8/DigitalSignature"));
}

// The identification check's findings among those of the whole validator, whose composition
// checks also run on these minimal CPLs.
std::vector<diagnostics::ValidationIssue> identification_findings(
    std::vector<diagnostics::ValidationIssue> findings) {
    // Keeps only the identification findings. The vector is taken by value, so erase_if works on
    // the caller's copy.
    std::erase_if(findings, [](const auto& f) { return !f.code.ends_with("/AppIdMismatch"); });
    return findings;
}

// The expected rendered lines for the same CPL from each of the two App2E validators.
struct IdentificationCase {
    std::string_view name;
    std::optional<std::string> identification;
    std::vector<std::string> app2e2020;  // findings of App2E2020
    std::vector<std::string> app2e2021;  // findings of App2E2021
};

// Each validator warns when its own URI is missing from the tokens. For App2E2020 that is the 2020
// URI; for App2E2021 it is the 2021 or the 5ED URI, and the 2023 URI does not count. An absent
// identification gives no finding, while an empty one makes both validators warn. An unknown token
// next to a validator's own URI does not trigger a warning.
TEST(ApplicationIdentificationCheck, WarnsWhenTheValidatorsOwnUriIsNotListed) {
    // The '{}' is replaced by the identification text as written. fmt::runtime is needed because
    // this format string is not a compile-time constant.
    const std::string w2020 =
        "Warning ST2067-21:2020:7.1/AppIdMismatch: ApplicationIdentification '{}' does not match "
        "Table 15 value 'http://www.smpte-ra.org/ns/2067-21/2020'";
    const std::string w2023 =
        "Warning ST2067-21:2023:7.1/AppIdMismatch: ApplicationIdentification '{}' does not match "
        "Table 15 value 'http://www.smpte-ra.org/ns/2067-21/2021'";
    // The first message of the pair is App2E2020's and the second is App2E2021's, matching the two
    // vectors of each case.
    auto both = [&](std::string_view text) {
        return std::pair{fmt::format(fmt::runtime(w2020), text),
                         fmt::format(fmt::runtime(w2023), text)};
    };
    const std::string a2020 = "http://www.smpte-ra.org/ns/2067-21/2020";
    const std::string a2021 = "http://www.smpte-ra.org/ns/2067-21/2021";
    const std::string a2023 = "http://www.smpte-ra.org/ns/2067-21/2023";
    const std::string a5ed = "http://www.smpte-ra.org/ns/2067-21/5ED";
    const std::string two = a2020 + "\n" + a2021;
    const std::string with_unknown = "urn:other-application " + a2021;
    const IdentificationCase cases[] = {
        {"absent", std::nullopt, {}, {}},
        {"2020", a2020, {}, {both(a2020).second}},
        {"2021", a2021, {both(a2021).first}, {}},
        {"2023 is not the 2021 validator's own", a2023, {both(a2023).first}, {both(a2023).second}},
        {"5ED is the 2021 validator's own", a5ed, {both(a5ed).first}, {}},
        {"a list naming both", two, {}, {}},
        {"a list with an unknown token", with_unknown, {both(with_unknown).first}, {}},
        {"empty", "", {both("").first}, {both("").second}},
    };
    // Both validators run directly on the same CPL, bypassing selection, so each one's check is
    // seen even when the identification would not select it.
    for (const auto& c : cases) {
        auto cpl = cpl_in(kImf2013, c.identification);
        EXPECT_THAT(testing::lines(identification_findings(App2E2020{}.validate_cpl(cpl))),
                    ElementsAreArray(c.app2e2020))
            << c.name;
        EXPECT_THAT(testing::lines(identification_findings(App2E2021{}.validate_cpl(cpl))),
                    ElementsAreArray(c.app2e2021))
            << c.name;
    }
}

// The mismatch finding is filed under Metadata, and its location has only cpl_id set, to the id
// the test helper gives the CPL; every other Location member stays at its default.
TEST(ApplicationIdentificationCheck, FindingCarriesTheCplIdAndMetadataCategory) {
    const auto findings =
        identification_findings(App2E2020{}.validate_cpl(cpl_in(kImf2013, "urn:x")));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].category, diagnostics::Category::Metadata);
    diagnostics::Location expected;
    expected.cpl_id = testing::uuid(0xc0);
    EXPECT_EQ(findings[0].location, expected);
}

}  // namespace
}  // namespace pelvane::constraints
