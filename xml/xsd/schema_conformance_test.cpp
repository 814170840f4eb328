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
#include "xml/xsd/conformance_test_support.hpp"

namespace pelvane::xml::xsd {
namespace {
// Apart from the datatype run's helpers of the same names, which read the schemas themselves.
namespace through_validator {

using namespace conformance;

// Collects the element children of n whose local name equals name, in document order. The
// namespace is not compared, and nodes that are not elements are skipped because element() gives
// null for them.
std::vector<NodeId> child_elements(const Document& d, NodeId n, std::string_view name) {
    std::vector<NodeId> out;
    for (NodeId c : d.children(n))
        if (const Element* e = d.element(c); e && e->name.local_name == name) out.push_back(c);
    return out;
}

// Valid when the root has a declaration and validating it finds nothing.
bool instance_valid(const XsdValidator& schema, const Document& instance) {
    // The instance must have a document element, because the optional is dereferenced without a
    // check.
    NodeId root = *instance.document_element();
    const Element& e = *instance.element(root);
    // The lookup tries the root's own namespace first, then a declaration with no namespace. If
    // neither exists, the instance counts as invalid without any validation being run.
    const ElementDecl* decl = schema.find_global_element(e.name.local_name, e.name.namespace_uri);
    if (!decl) decl = schema.find_global_element(e.name.local_name, std::nullopt);
    if (!decl) return false;
    std::vector<ValidationError> findings;
    schema.validate_element(instance, root, *decl, findings);
    return findings.empty();
}

// Tallies for one test set. disagreements holds the names of the tests whose verdict differs from
// the expected one.
struct Outcome {
    std::size_t groups = 0;
    std::size_t instances = 0;
    std::size_t agreed = 0;
    std::size_t schema_failures = 0;
    std::set<std::string> disagreements;  // "testSet/group/test"
};

// Each testGroup whose first schemaTest names a schema file that is on disk, and that has instance
// tests, counts as one group. Each of its instance tests that carries an expected 1.0 verdict
// counts as one instance.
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
        // The schema path is resolved against the directory of the test set file, not against the
        // working directory.
        fs::path schema_path =
            set_path.parent_path() / std::string(*xlink_href(*set, schema_docs.front()));
        if (!fs::exists(schema_path)) continue;  // not in the subset
        auto instance_tests = child_elements(*set, group, "instanceTest");
        if (instance_tests.empty()) continue;
        ++out.groups;
        std::optional<Document> schema_doc = load(schema_path);
        std::optional<XsdValidator> schema;
        // A schema that cannot be loaded or built is counted as a failure, but its instances are
        // still run. With no schema, every instance reads as invalid, so those tests agree only
        // where "invalid" is expected.
        if (schema_doc)
            if (auto built = XsdValidator::from_schema_with_composition_state(*schema_doc))
                schema = std::move(*built);
        if (!schema) ++out.schema_failures;
        std::string group_name(*attribute(*set, group, "name"));
        for (NodeId test : instance_tests) {
            // Tests marked only for version 1.1 are skipped before they are counted.
            if (attribute(*set, test, "version") == "1.1") continue;
            std::optional<std::string_view> expected;
            for (NodeId e : child_elements(*set, test, "expected")) {
                auto version = attribute(*set, e, "version");
                // An expected element with no version, or with version 1.0, supplies the verdict.
                // When there are several, the last one wins.
                if (!version || *version == "1.0") expected = attribute(*set, e, "validity");
            }
            if (!expected) continue;
            ++out.instances;
            auto docs = child_elements(*set, test, "instanceDocument");
            std::optional<Document> instance =
                load(set_path.parent_path() / std::string(*xlink_href(*set, docs.front())));
            // A missing schema or an unreadable instance gives "invalid", never a crash.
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

// Skipped when the suite directory is absent. Otherwise the instance counts pin the size of the
// subset, so a test that stops being found fails here.
TEST(SchemaConformance, W3cDatatypeAndFacetGroupsThroughTheValidator) {
    if (!fs::exists(suite_root())) GTEST_SKIP() << "suite not unpacked";
    Outcome ms = run_test_set("msMeta/DataTypes_w3c.xml", "DataTypes");
    Outcome sun = run_test_set("sunMeta/SType.testSet", "SType");
    EXPECT_EQ(ms.instances, 1181u);
    EXPECT_EQ(sun.instances, 150u);
    EXPECT_EQ(ms.schema_failures + sun.schema_failures, 0u);

    std::set<std::string> actual = ms.disagreements;
    actual.insert(sun.disagreements.begin(), sun.disagreements.end());
    // The union of both sets' disagreements must match the listed ones exactly. The returned count
    // is used only in the summary line.
    const std::size_t listed = expect_exactly_the_listed_disagreements(actual);
    std::cout << fmt::format(
        "datatypes: {} of {} instance tests agree ({} groups); SType: {} of {} ({} groups); {} "
        "listed disagreements\n",
        ms.agreed, ms.instances, ms.groups, sun.agreed, sun.instances, sun.groups, listed);
}

}  // namespace through_validator
}  // namespace
}  // namespace pelvane::xml::xsd
