// The W3C XML Conformance Test Suite: every standalone, XML 1.0, UTF-8 test, verdict only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xml/parser.hpp"

namespace pelvane::xml {
namespace {

namespace fs = std::filesystem;

// The suite files of XML 1.0 and Namespaces 1.0 (the 1.1 ones are left out entirely).
constexpr const char* kSuites[] = {
    "xmltest/xmltest.xml",
    "japanese/japanese.xml",
    "sun/sun-valid.xml",
    "sun/sun-invalid.xml",
    "sun/sun-not-wf.xml",
    "sun/sun-error.xml",
    "oasis/oasis.xml",
    "ibm/ibm_oasis_invalid.xml",
    "ibm/ibm_oasis_not-wf.xml",
    "ibm/ibm_oasis_valid.xml",
    "eduni/errata-2e/errata2e.xml",
    "eduni/namespaces/1.0/rmt-ns10.xml",
    "eduni/errata-3e/errata3e.xml",
    "eduni/namespaces/errata-1e/errata1e.xml",
    "eduni/errata-4e/errata4e.xml",
    "eduni/misc/ht-bh.xml",
};

// Reads in binary mode so line ends and encodings reach the parser unchanged. It returns nullopt
// only when opening fails.
std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Skip list: "class NAME reason..." lines, then "TEST-ID NAME" lines.
struct SkipList {
    // reasons maps a class name to the rest of its line, leading space included; tests maps a test
    // ID to its class.
    std::map<std::string, std::string> reasons;
    std::map<std::string, std::string> tests;
};

// Blank lines and '#' lines are ignored, and an unopened file gives an empty list. Any line not
// starting with "class" is a test entry, and only its first two words count. A repeated key keeps
// its last line.
SkipList read_skip_list(const fs::path& p) {
    SkipList list;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "class") {
            std::string reason;
            std::getline(words, reason);
            list.reasons[second] = reason;
        } else {
            list.tests[first] = second;
        }
    }
    return list;
}

// Why a test is outside the selection, or empty when it is in.
std::string not_applicable(const Element& test, std::string_view text) {
    // A missing attribute reads as empty text, so an absent attribute fails every comparison below
    // except the EDITION emptiness check.
    auto attr = [&](std::string_view n) { return test.get_attribute(n).value_or(""); };
    if (attr("TYPE") == "error") return "optional error";
    if (attr("VERSION") == "1.1" || attr("RECOMMENDATION").starts_with("XML1.1") ||
        attr("RECOMMENDATION").starts_with("NS1.1"))
        return "XML 1.1";
    // The test is kept when EDITION is empty or contains a '5' anywhere.
    if (auto ed = attr("EDITION"); !ed.empty() && ed.find('5') == std::string_view::npos)
        return "earlier edition only";
    // A UTF-16 byte order mark, or a NUL in either of the first two bytes, marks the text as not
    // UTF-8.
    if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE") ||
        (text.size() > 1 && (text[0] == 0 || text[1] == 0)))
        return "not UTF-8";
    // The encoding is looked for only in a leading declaration; with none, or with no closing
    // "?>", decl is empty.
    std::size_t end_of_decl = text.starts_with("<?xml") ? text.find("?>") : 0;
    std::string_view decl = text.substr(0, end_of_decl == std::string_view::npos ? 0 : end_of_decl);
    if (std::size_t e = decl.find("encoding"); e != std::string_view::npos) {
        std::size_t q = decl.find_first_of("\"'", e);
        if (q != std::string_view::npos) {
            // Takes the text up to the matching quote, or to the end of decl if there is none, and
            // lowercases it.
            std::string name(decl.substr(q + 1, decl.find(decl[q], q + 1) - q - 1));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // A value not starting with a letter is not treated as an encoding name, so the test
            // stays in. Any other name except utf-8 excludes it.
            bool is_name = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
            if (is_name && name != "utf-8") return "not UTF-8";
        }
    }
    auto entities = test.get_attribute("ENTITIES").value_or("none");
    if (entities != "none" && entities != "general" && entities != "parameter" &&
        entities != "both")
        return "unknown entity class";
    // A SYSTEM or PUBLIC followed by at least one whitespace character and then a quote counts as
    // an external reference. The whole raw text is searched, not only the doctype.
    for (std::string_view kw : {"SYSTEM", "PUBLIC"}) {
        for (std::size_t at = text.find(kw); at != std::string_view::npos;
             at = text.find(kw, at + 1)) {
            std::size_t after = text.find_first_not_of(" \t\r\n", at + kw.size());
            if (after != std::string_view::npos && after > at + kw.size() &&
                (text[after] == '"' || text[after] == '\''))
                return "external subset or entity";
        }
    }
    return {};
}

TEST(Conformance, W3CSuite) {
    // PELVANE_BINARY_DIR and PELVANE_SOURCE_DIR must be defined when this file is compiled.
    const fs::path root = fs::path(PELVANE_BINARY_DIR) / "xml" / "xmlts" / "xmlconf";
    ASSERT_TRUE(fs::exists(root / "xmlconf.xml")) << "suite not unpacked at " << root;
    const SkipList skips =
        read_skip_list(fs::path(PELVANE_SOURCE_DIR) / "xml" / "testdata" / "conformance_skips.txt");
    // A test naming a class with no reason line stops the run before any test executes.
    for (const auto& [id, cls] : skips.tests)
        ASSERT_TRUE(skips.reasons.contains(cls)) << id << " names unknown class " << cls;

    int passed = 0, failed = 0, skipped = 0;
    std::map<std::string, int> not_run;
    std::vector<std::string> stale;
    // The catalogue files are parsed without namespace processing.
    ParserOptions ns_off;
    ns_off.namespace_processing = false;
    for (const char* suite : kSuites) {
        const fs::path suite_path = root / suite;
        auto suite_text = read_file(suite_path);
        ASSERT_TRUE(suite_text) << suite_path;
        // Some suite files are fragments holding several TEST elements side by side.
        std::string_view body = *suite_text;
        // Removing the declaration lets the body sit inside the added SUITE root. Suite files that
        // hold several TEST elements side by side become one document this way.
        if (body.starts_with("<?xml")) body.remove_prefix(body.find("?>") + 2);
        auto suite_doc = Parser::parse(ns_off, "<SUITE>" + std::string(body) + "</SUITE>");
        ASSERT_TRUE(suite_doc) << suite << ": " << suite_doc.error().debug_string();
        // Children are pushed in reverse, so this stack visits TEST elements in document order;
        // non-element nodes are dropped.
        std::vector<NodeId> pending{*suite_doc->document_element()};
        while (!pending.empty()) {
            NodeId id = pending.back();
            pending.pop_back();
            const Element* e = suite_doc->element(id);
            if (!e) continue;
            if (e->name.local_name != "TEST") {
                auto kids = suite_doc->children(id);
                pending.insert(pending.end(), kids.rbegin(), kids.rend());
                continue;
            }
            std::string test_id(e->get_attribute("ID").value_or(""));
            // URI is resolved against the suite file's own directory.
            const fs::path file = suite_path.parent_path() / e->get_attribute("URI").value_or("");
            auto text = read_file(file);
            ASSERT_TRUE(text) << file;
            if (std::string why = not_applicable(*e, *text); !why.empty()) {
                ++not_run[why];
                continue;
            }
            // Any TYPE other than "not-wf" expects a parsed document, since only well-formedness
            // is judged.
            const bool expect_wf = e->get_attribute("TYPE") != "not-wf";
            ParserOptions options;
            // Namespace processing is on only when RECOMMENDATION starts with "NS" and NAMESPACE
            // is not "no"; an absent NAMESPACE counts as not "no".
            options.namespace_processing =
                e->get_attribute("NAMESPACE") != "no" &&
                e->get_attribute("RECOMMENDATION").value_or("").starts_with("NS");
            auto doc = Parser::parse(options, *text);
            const bool verdict_ok = doc.has_value() == expect_wf;
            // Skip-listed tests still run. One whose verdict now agrees is listed under stale and
            // printed, but it does not fail the test.
            if (auto skip = skips.tests.find(test_id); skip != skips.tests.end()) {
                ++skipped;
                if (verdict_ok) stale.push_back(test_id);
                continue;
            }
            if (verdict_ok) {
                ++passed;
            } else {
                ++failed;
                ADD_FAILURE() << test_id << " (" << file.lexically_relative(root).string()
                              << "): expected " << (expect_wf ? "well-formed" : "not well-formed")
                              << (doc ? std::string() : ", got " + doc.error().debug_string());
            }
        }
    }
    // The summary prints on every run, including runs with failures.
    std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
    for (const auto& [why, n] : not_run)
        std::cout << "  not applicable (" << why << "): " << n << "\n";
    for (const std::string& id : stale)
        std::cout << "  skip-listed but now agreeing with the suite: " << id << "\n";
}

}  // namespace
}  // namespace pelvane::xml
