// The datatype and facet groups of the W3C XML Schema test subset through the whole validator:
// each group's schema compiled by the builder, each instance validated from its document element
// against the global declaration of its name. Where the verdict differs on purpose, the test is
// listed with its reason.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "xml/parser.hpp"
#include "xml/xsd/builder.hpp"

namespace pelvane::xml::xsd {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";

fs::path suite_root() {
    return fs::path(PELVANE_BINARY_DIR) / "xml" / "xsdts" / "xsdtests";
}

std::optional<Document> load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    auto parsed = parse(std::make_shared<const std::string>(buffer.str()));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::vector<NodeId> child_elements(const Document& d, NodeId n, std::string_view name) {
    std::vector<NodeId> out;
    for (NodeId c : d.children(n))
        if (const Element* e = d.element(c); e && e->name.local_name == name) out.push_back(c);
    return out;
}

std::optional<std::string_view> attribute(const Document& d, NodeId n, std::string_view name) {
    for (const Attribute& a : d.element(n)->attributes)
        if (a.name.local_name == name && !a.name.namespace_uri) return a.value;
    return std::nullopt;
}

std::optional<std::string_view> xlink_href(const Document& d, NodeId n) {
    for (const Attribute& a : d.element(n)->attributes)
        if (a.name.local_name == "href" && a.name.namespace_uri == kXlinkNs) return a.value;
    return std::nullopt;
}

// Valid when the root has a declaration and validating it finds nothing.
bool instance_valid(const XsdValidator& schema, const Document& instance) {
    NodeId root = *instance.document_element();
    const Element& e = *instance.element(root);
    const ElementDecl* decl = schema.find_global_element(e.name.local_name, e.name.namespace_uri);
    if (!decl) decl = schema.find_global_element(e.name.local_name, std::nullopt);
    if (!decl) return false;
    std::vector<ValidationError> findings;
    schema.validate_element(instance, root, *decl, findings);
    return findings.empty();
}

struct Outcome {
    std::size_t groups = 0;
    std::size_t instances = 0;
    std::size_t agreed = 0;
    std::size_t schema_failures = 0;
    std::set<std::string> disagreements;  // "testSet/group/test"
};

Outcome run_test_set(std::string_view test_set_file, std::string_view short_name) {
    Outcome out;
    fs::path set_path = suite_root() / test_set_file;
    std::optional<Document> set = load(set_path);
    if (!set) {
        ADD_FAILURE() << "cannot read " << test_set_file;
        return out;
    }
    NodeId root = *set->document_element();
    for (NodeId group : child_elements(*set, root, "testGroup")) {
        auto schema_tests = child_elements(*set, group, "schemaTest");
        if (schema_tests.empty()) continue;
        auto schema_docs = child_elements(*set, schema_tests.front(), "schemaDocument");
        if (schema_docs.empty()) continue;
        fs::path schema_path =
            set_path.parent_path() / std::string(*xlink_href(*set, schema_docs.front()));
        if (!fs::exists(schema_path)) continue;  // not in the subset
        auto instance_tests = child_elements(*set, group, "instanceTest");
        if (instance_tests.empty()) continue;
        ++out.groups;
        std::optional<Document> schema_doc = load(schema_path);
        std::optional<XsdValidator> schema;
        if (schema_doc)
            if (auto built = XsdValidator::from_schema_with_composition_state(*schema_doc))
                schema = std::move(*built);
        if (!schema) ++out.schema_failures;
        std::string group_name(*attribute(*set, group, "name"));
        for (NodeId test : instance_tests) {
            if (attribute(*set, test, "version") == "1.1") continue;
            std::optional<std::string_view> expected;
            for (NodeId e : child_elements(*set, test, "expected")) {
                auto version = attribute(*set, e, "version");
                if (!version || *version == "1.0") expected = attribute(*set, e, "validity");
            }
            if (!expected) continue;
            ++out.instances;
            auto docs = child_elements(*set, test, "instanceDocument");
            std::optional<Document> instance =
                load(set_path.parent_path() / std::string(*xlink_href(*set, docs.front())));
            bool valid = schema && instance && instance_valid(*schema, *instance);
            if (valid == (*expected == "valid"))
                ++out.agreed;
            else
                out.disagreements.insert(fmt::format("{}/{}/{}", short_name, group_name,
                                                     *attribute(*set, test, "name")));
        }
    }
    return out;
}

struct DisagreementClass {
    std::string_view reason;
    std::vector<std::string> tests;
};

std::vector<std::string> numbered(std::string_view pattern, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(fmt::format(fmt::runtime(pattern), i));
    return out;
}

std::vector<DisagreementClass> expected_disagreements();

TEST(SchemaConformance, W3cDatatypeAndFacetGroupsThroughTheValidator) {
    if (!fs::exists(suite_root())) GTEST_SKIP() << "suite not unpacked";
    Outcome ms = run_test_set("msMeta/DataTypes_w3c.xml", "DataTypes");
    Outcome sun = run_test_set("sunMeta/SType.testSet", "SType");
    EXPECT_EQ(ms.instances, 1181u);
    EXPECT_EQ(sun.instances, 150u);
    EXPECT_EQ(ms.schema_failures + sun.schema_failures, 0u);

    std::set<std::string> actual = ms.disagreements;
    actual.insert(sun.disagreements.begin(), sun.disagreements.end());
    std::set<std::string> listed;
    for (const DisagreementClass& c : expected_disagreements()) {
        for (const std::string& t : c.tests) {
            listed.insert(t);
            EXPECT_TRUE(actual.contains(t)) << t << " now agrees; listed as: " << c.reason;
        }
    }
    for (const std::string& t : actual)
        EXPECT_TRUE(listed.contains(t)) << t << " disagrees and is not listed";
    std::cout << fmt::format(
        "datatypes: {} of {} instance tests agree ({} groups); SType: {} of {} ({} groups); {} "
        "listed disagreements\n",
        ms.agreed, ms.instances, ms.groups, sun.agreed, sun.instances, sun.groups, listed.size());
}

// The value-level differences of the built-in datatypes; the schema and content layers add none.
std::vector<DisagreementClass> expected_disagreements() {
    std::vector<DisagreementClass> classes;
    DisagreementClass names{
        "names are ASCII only: a non-ASCII letter, digit, mark or extender "
        "makes an NCName or Name invalid",
        {}};
    auto add = [&](std::vector<std::string> v) {
        names.tests.insert(names.tests.end(), v.begin(), v.end());
    };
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

}  // namespace
}  // namespace pelvane::xml::xsd
