// Every CPL of the public photon suite through the schema check: the findings each gets, checked
// by hand against its text (and against an independent schema validator), frozen here.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "core/constraints/cpl_schema_check.hpp"
#include "core/cpl/reader.hpp"
#include "xml/parser.hpp"

namespace pelvane::constraints {
namespace {
// Named: the module's test files compile as one unit, where these helpers' names recur.
namespace cpl_schema_photon {

const std::filesystem::path kPhotonDir =
    std::filesystem::path(PELVANE_SOURCE_DIR) / "core/cpl/testdata/photon";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The model the check receives: the reader's, or for the two CPLs the reader refuses, one made
// from the text and its root namespace alone.
cpl::CompositionPlaylist model_of(const std::string& text) {
    if (auto cpl = cpl::parse_cpl(text)) return std::move(*cpl);
    cpl::CompositionPlaylist cpl;
    auto doc = xml::parse(text);
    EXPECT_TRUE(doc.has_value());
    if (doc) {
        const xml::Element* root = doc->element(*doc->document_element());
        cpl.namespace_ = cpl::classify_cpl_namespace(root->name.namespace_uri);
    }
    cpl.source_xml = text;
    return cpl;
}

TEST(CplSchemaPhoton, FindingsOfEveryCpl) {
    // Only these two break the schema; every other photon CPL is schema-valid.
    const std::map<std::string, std::vector<std::string>> expected = {
        // Root element "Composition": no global declaration of that name.
        {"TestIMP/BadXML/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
         {"XSD/SchemaConstraintFailed | No element declaration found for 'Composition' (at line "
          "2, column 1)"}},
        // No Id element: the greedy sequence stops at the missing Id and reports every child.
        {"TestIMP/Application2E2020/CPL_46154ef9-7b54-45eb-a85c-00efcb0d47a7_schemaError.xml",
         {"XSD/ElementMissing | Expected at least 1 occurrence(s) of element 'Id', found 0 (at "
          "line 2, column 1)",
          "XSD/SchemaConstraintFailed | Sequence must occur at least 1 time(s), found 0 (at line "
          "2, column 1)",
          "XSD/UnexpectedElement | Unexpected element 'Annotation' in sequence (at line 3, column "
          "3)",
          "XSD/UnexpectedElement | Unexpected element 'IssueDate' in sequence (at line 4, column "
          "3)",
          "XSD/UnexpectedElement | Unexpected element 'Issuer' in sequence (at line 5, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'Creator' in sequence (at line 6, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'ContentOriginator' in sequence (at line 7, "
          "column 3)",
          "XSD/UnexpectedElement | Unexpected element 'ContentTitle' in sequence (at line 8, "
          "column 3)",
          "XSD/UnexpectedElement | Unexpected element 'ContentKind' in sequence (at line 9, column "
          "3)",
          "XSD/UnexpectedElement | Unexpected element 'ContentVersionList' in sequence (at line "
          "10, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'EssenceDescriptorList' in sequence (at line "
          "16, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'CompositionTimecode' in sequence (at line "
          "206, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'EditRate' in sequence (at line 211, column "
          "3)",
          "XSD/UnexpectedElement | Unexpected element 'ExtensionProperties' in sequence (at line "
          "212, column 3)",
          "XSD/UnexpectedElement | Unexpected element 'SegmentList' in sequence (at line 217, "
          "column 3)"}},
    };

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kPhotonDir))
        if (entry.path().extension() == ".xml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::size_t checked_2013 = 0, checked_2016 = 0;
    for (const std::filesystem::path& path : files) {
        std::string name = std::filesystem::relative(path, kPhotonDir).generic_string();
        cpl::CompositionPlaylist cpl = model_of(read_file(path));
        if (cpl.namespace_.is<cpl::CplNamespace::Imf2013>()) ++checked_2013;
        if (cpl.namespace_.is<cpl::CplNamespace::Imf2016>()) ++checked_2016;
        std::vector<diagnostics::ValidationIssue> out;
        validate_cpl_schema(cpl, out);
        std::vector<std::string> got;
        for (const auto& issue : out) got.push_back(issue.code + " | " + issue.message);
        auto it = expected.find(name);
        EXPECT_EQ(got, it == expected.end() ? std::vector<std::string>{} : it->second) << name;
    }
    EXPECT_EQ(files.size(), 156u);
    EXPECT_EQ(checked_2013, 62u);
    EXPECT_EQ(checked_2016, 94u);
}

}  // namespace cpl_schema_photon
}  // namespace
}  // namespace pelvane::constraints
