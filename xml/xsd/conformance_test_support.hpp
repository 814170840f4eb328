// Shared by the two runs of the W3C datatype and facet groups: reading the suite's metadata, the
// value-level differences we keep on purpose, and the check that the disagreements are exactly
// those listed.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "xml/parser.hpp"

namespace pelvane::xml::xsd::conformance {

namespace fs = std::filesystem;

// Namespace an attribute must carry for xlink_href to accept it as the suite's link to a schema or
// instance document.
inline constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";

// The path is built from PELVANE_BINARY_DIR, so the suite is looked for under the build tree; the
// test skips when this directory is absent.
inline fs::path suite_root() {
    return fs::path(PELVANE_BINARY_DIR) / "xml" / "xsdts" / "xsdtests";
}

// Reads the file in binary, so the parser sees the bytes unchanged. A file that cannot be opened
// and a file that fails to parse both give nullopt, so callers cannot tell the two apart.
inline std::optional<Document> load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    auto parsed = parse(std::make_shared<const std::string>(buffer.str()));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

inline std::optional<std::string_view> attribute(const Document& d, NodeId n,
                                                 std::string_view name) {
    // Only attributes with no namespace match, so xsi:type is never returned for the name "type",
    // and neither is any other prefixed attribute.
    for (const Attribute& a : d.element(n)->attributes)
        if (a.name.local_name == name && !a.name.namespace_uri) return a.value;
    return std::nullopt;
}

// Unlike attribute, this requires the xlink namespace, so a plain href without a namespace is
// ignored.
inline std::optional<std::string_view> xlink_href(const Document& d, NodeId n) {
    for (const Attribute& a : d.element(n)->attributes)
        if (a.name.local_name == "href" && a.name.namespace_uri == kXlinkNs) return a.value;
    return std::nullopt;
}

// Tests whose verdict differs from the suite's on purpose, with the reason.
struct DisagreementClass {
    // Printed beside the test name when a listed test no longer disagrees.
    std::string_view reason;
    // Keys use the same "testSet/group/test" form that the runs produce, so the set lookups in
    // expect_exactly_the_listed_disagreements match them.
    std::vector<std::string> tests;  // "testSet/group/test"
};

// Substitutes each i from first to last inclusive into the pattern's single {} placeholder, so
// ("a{}", 1, 3) gives a1, a2, a3, and first > last gives an empty list. fmt::runtime is needed
// because the pattern is not a compile-time format string.
inline std::vector<std::string> numbered(std::string_view pattern, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(fmt::format(fmt::runtime(pattern), i));
    return out;
}

// The value-level differences of the built-in datatypes; the schema and content layers add none,
// so both runs list the same tests.
inline std::vector<DisagreementClass> expected_disagreements() {
    std::vector<DisagreementClass> classes;
    DisagreementClass names{
        "names are ASCII only: a non-ASCII letter, digit, mark or extender "
        "makes an NCName or Name invalid",
        {}};
    // Captures names by reference, so names is moved into classes only after the last add.
    auto add = [&](std::vector<std::string> v) {
        names.tests.insert(names.tests.end(), v.begin(), v.end());
    };
    // This adds 21 names, from st_facets00401m1/Positive to st_facets00401m21/Positive.
    add(numbered("SType/st_facets00401m{}/Positive", 1, 21));
    add(numbered("SType/st_facets00501m{}/Positive", 1, 21));
    add(numbered("SType/st_facets00504m{}/Positive", 1, 2));
    add(numbered("SType/st_facets00505m{}/Positive", 1, 10));
    add(numbered("SType/st_facets00506m{}/Positive", 1, 2));
    add({"SType/st_facets00402m1/Positive", "SType/st_facets00502m1/Positive",
         "SType/st_facets00601/ST_facets00601_p", "SType/st_facets00602/ST_facets00602_p",
         "SType/st_facets00608/ST_facets00608_p"});
    classes.push_back(std::move(names));
    classes.push_back(
        {"the length facets apply to QName and NOTATION like any type; the suite takes them as "
         "always satisfied",
         {"DataTypes/QName_length001_1357/QName_length001_1357.i",
          "DataTypes/QName_length003_1359/QName_length003_1359.i",
          "DataTypes/QName_minLength003_1362/QName_minLength003_1362.i",
          "DataTypes/QName_maxLength001_1364/QName_maxLength001_1364.i",
          "DataTypes/NOTATION_length001_1372/NOTATION_length001_1372.i",
          "DataTypes/NOTATION_length003_1374/NOTATION_length003_1374.i",
          "DataTypes/NOTATION_minLength003_1377/NOTATION_minLength003_1377.i",
          "DataTypes/NOTATION_maxLength001_1379/NOTATION_maxLength001_1379.i"}});
    classes.push_back({"the old gMonth form --MM-- is accepted",
                       {"DataTypes/gMonth_pattern001_1274/gMonth_pattern001_1274.v"}});
    classes.push_back({"hexBinary drops all white space, also inside the value",
                       {"DataTypes/hexBinary003_2069/hexBinary003_2069.v"}});
    classes.push_back(
        {"QName prefixes are not resolved", {"DataTypes/QName009_2092/QName009_2092.v"}});
    return classes;
}

// Every listed test disagrees and every disagreement is listed; returns how many are listed.
inline std::size_t expect_exactly_the_listed_disagreements(const std::set<std::string>& actual) {
    // A union over all classes, so a test listed under two reasons counts once in the returned
    // size.
    std::set<std::string> listed;
    for (const DisagreementClass& c : expected_disagreements()) {
        for (const std::string& t : c.tests) {
            listed.insert(t);
            // A listed test missing from actual means our verdict now matches the suite's for it.
            EXPECT_TRUE(actual.contains(t)) << t << " now agrees; listed as: " << c.reason;
        }
    }
    // The second pass catches new disagreements that no class lists.
    for (const std::string& t : actual)
        EXPECT_TRUE(listed.contains(t)) << t << " disagrees and is not listed";
    return listed.size();
}

}  // namespace pelvane::xml::xsd::conformance
