// Namespace resolution without namespace processing, and the binding's check of its members.
#include "core/bind/namespaces.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/record.hpp"

namespace pelvane::bind::namespace_records {

// Test records: Entry is a nested record, so its members show inheritance of namespaces at depth.
struct Entry {
    std::string name;
};

struct Whole {
    std::string id;
    std::vector<Entry> entries;
    bool signature = false;
};

constexpr auto bind_record(Tag<Entry>) {
    return record(required<&Entry::name>("Name"));
}

// Id and Entry are held to the root's namespace, while Signature names its own (XML-DSig) and is
// read by presence only, so its content is never bound.
constexpr auto bind_record(Tag<Whole>) {
    return record(
        required<&Whole::id>("Id"), list<&Whole::entries>("Entry"),
        optional<&Whole::signature, read_presence>("Signature").in_namespace(kXmlDsigNamespace));
}

}  // namespace pelvane::bind::namespace_records

namespace pelvane::bind {
namespace {

using namespace_records::Whole;

// The namespace of the first element named `name` (as written) in `xml`.
std::string namespace_of(const std::string& xml, std::string_view name) {
    // Scans nodes in id order, so the first element whose written name, prefix included, matches
    // is resolved. The result is a string ("uri X", "none", "undeclared P") so the table compares
    // plainly.
    auto document = parse_document(xml);
    EXPECT_TRUE(document) << xml;
    if (!document) return "";
    for (xml::NodeId id = 0; id < document->size(); ++id) {
        const auto* element = document->element(id);
        if (element == nullptr || element->name.local_name != name) continue;
        const auto found = element_namespace(*document, id);
        switch (found.kind) {
            case ElementNamespace::Kind::Uri:
                return "uri " + std::string(found.text);
            case ElementNamespace::Kind::None:
                return "none";
            case ElementNamespace::Kind::UndeclaredPrefix:
                return "undeclared " + std::string(found.text);
        }
    }
    // Reached only when no element carries that name, so a mistyped table entry fails rather than
    // silently comparing "".
    ADD_FAILURE() << "no <" << name << "> in " << xml;
    return "";
}

// The cases cover an inner default overriding an outer one, and xmlns="" resetting to none. A
// redeclared prefix on an intermediate element wins over the root's. A prefix bound to "" counts
// as undeclared, and ":b" yields an empty undeclared prefix rather than the default. "xml"
// resolves with no declaration.
TEST(ElementNamespace, ResolvesThroughTheDeclarationsInScope) {
    const struct {
        const char* xml;
        const char* name;
        const char* found;
    } cases[] = {
        {"<a xmlns=\"urn:d\"><b/></a>", "b", "uri urn:d"},
        {"<a><b/></a>", "b", "none"},
        {"<a xmlns=\"urn:d\"><b xmlns=\"\"/></a>", "b", "none"},
        {"<a xmlns=\"urn:d\"><m xmlns=\"urn:m\"><b/></m></a>", "b", "uri urn:m"},
        {"<p:a xmlns:p=\"urn:p\"><p:b/></p:a>", "p:b", "uri urn:p"},
        {"<p:a xmlns:p=\"urn:p\"><m xmlns:p=\"urn:q\"><p:b/></m></p:a>", "p:b", "uri urn:q"},
        {"<a xmlns=\"urn:d\" xmlns:p=\"urn:d\"><p:b/></a>", "p:b", "uri urn:d"},
        {"<a xmlns=\"urn:d\"><q:b/></a>", "q:b", "undeclared q"},
        {"<a xmlns:p=\"\"><p:b/></a>", "p:b", "undeclared p"},
        {"<a xmlns=\"urn:d\"><:b/></a>", ":b", "undeclared "},
        {"<a><xml:b/></a>", "xml:b", "uri http://www.w3.org/XML/1998/namespace"},
        {"<p:a xmlns:p=\"urn:p\"/>", "p:a", "uri urn:p"},
        {"<q:a/>", "q:a", "undeclared q"},
    };
    for (const auto& c : cases) EXPECT_EQ(namespace_of(c.xml, c.name), c.found) << c.xml;
}

// "name line:column | found | expected" of each noted member.
std::vector<std::string> foreign_members(const std::string& xml) {
    // Only a ForeignMembers sink is set, so the read itself follows the default options. Each kept
    // place is rendered as "element line:column | [prefix ]found | expected", with the expected
    // namespaces joined by spaces.
    ForeignMembers foreign;
    ReadOptions options;
    options.foreign_members = &foreign;
    auto whole = read_document<Whole>(xml, options);
    EXPECT_TRUE(whole) << whole.error().message();
    // The value is read whatever the namespaces.
    if (whole) {
        EXPECT_EQ(whole->id, "i") << xml;
    }
    std::vector<std::string> out;
    for (const auto& place : foreign.kept) {
        out.push_back(
            fmt::format("{} {}:{} | {}{} | {}", place.element, place.line, place.column,
                        place.kind == ElementNamespace::Kind::UndeclaredPrefix ? "prefix " : "",
                        place.found, fmt::join(place.expected, " ")));
    }
    // Asserts that every counted member also kept its place in these documents, so the list shows
    // all of them.
    EXPECT_EQ(foreign.count, out.size());
    return out;
}

// Every element read as a member, at any depth, is held to the root's namespace (or to its own,
// where the record names one); elements the binding does not read are not looked at.
TEST(BindNamespaces, MembersOutsideTheirNamespaceAreNoted) {
    using Out = std::vector<std::string>;
    // Positions are 1-based at the element's '<'. In `<W xmlns="urn:d">` the first child starts at
    // column 18, after 17 characters. A record in another namespace passes that namespace to its
    // unprefixed members, so Name is noted too. When only Entry's prefix differs, Name stays in
    // urn:d and only Entry is noted. The Id inside ds:Signature is never looked at.
    const struct {
        const char* name;
        std::string xml;
        Out found;
    } cases[] = {
        {"all in the default namespace",
         "<W xmlns=\"urn:d\"><Id>i</Id><Entry><Name>n</Name></Entry></W>",
         {}},
        {"all under a prefix", "<d:W xmlns:d=\"urn:d\"><d:Id>i</d:Id></d:W>", {}},
        {"skipped elements are not looked at",
         "<W xmlns=\"urn:d\"><Id>i</Id><o:X xmlns:o=\"urn:o\"><Name/></o:X><u:Y/></W>",
         {}},
        {"a leaf elsewhere",
         "<W xmlns=\"urn:d\"><Id xmlns=\"urn:o\">i</Id></W>",
         {"Id 1:18 | urn:o | urn:d"}},
        {"a record elsewhere, its members inheriting",
         "<W xmlns=\"urn:d\"><Id>i</Id><Entry xmlns=\"urn:o\"><Name>n</Name></Entry></W>",
         {"Entry 1:28 | urn:o | urn:d", "Name 1:49 | urn:o | urn:d"}},
        {"a record elsewhere by its prefix only",
         "<W xmlns=\"urn:d\"><Id>i</Id><o:Entry xmlns:o=\"urn:o\"><Name>n</Name></o:Entry></W>",
         {"Entry 1:28 | urn:o | urn:d"}},
        {"in no namespace", "<W xmlns=\"urn:d\"><Id xmlns=\"\">i</Id></W>", {"Id 1:18 |  | urn:d"}},
        {"an undeclared prefix",
         "<W xmlns=\"urn:d\"><x:Id>i</x:Id></W>",
         {"Id 1:18 | prefix x | urn:d"}},
        {"a root in no namespace holds its members to none",
         "<W><Id>i</Id><Entry xmlns=\"urn:o\"><Name>n</Name></Entry></W>",
         {"Entry 1:14 | urn:o | ", "Name 1:35 | urn:o | "}},
        {"a signature in its own namespace",
         "<W xmlns=\"urn:d\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><Id>i</Id>"
         "<ds:Signature><Id>x</Id></ds:Signature></W>",
         {}},
        {"a signature in the document's namespace",
         "<W xmlns=\"urn:d\"><Id>i</Id><Signature/></W>",
         {"Signature 1:28 | urn:d | http://www.w3.org/2000/09/xmldsig#"}},
    };
    for (const auto& c : cases) EXPECT_EQ(foreign_members(c.xml), c.found) << c.name;
}

// Without a sink nothing is resolved, and a read with the default options fails on text after a
// list item, where a package document's read takes it as stray text and reads on.
TEST(BindListRuns, TextAfterAnItemFailsOrIsStrayAsTheReadSays) {
    // Text stands after each Entry item: "junk" after the first and " end " after the second.
    const std::string xml =
        "<W><Id>i</Id><Entry><Name>a</Name></Entry>junk<Entry><Name>b</Name></Entry> end </W>";
    // Default options treat text after a list item as a Structure error.
    auto strict = read_document<Whole>(xml);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), "unexpected text after an item of list `Entry`");

    Observations observations;
    // The package document options read on past the stray text and record it instead. Both entries
    // are still bound.
    auto lenient = read_document<Whole>(xml, package_document_options(&observations));
    ASSERT_TRUE(lenient) << lenient.error().message();
    ASSERT_EQ(lenient->entries.size(), 2u);
    EXPECT_EQ(lenient->entries[1].name, "b");
    std::vector<std::string> places;
    for (const auto& place : observations.stray_texts.kept) {
        places.push_back(
            fmt::format("{} {}:{} [{}]", place.element, place.line, place.column, place.excerpt));
    }
    // Excerpts are trimmed and the column points at the first non-space character. "junk" starts
    // at column 43, after the 42 characters of `<W>…</Entry>`. " end " gives "end" at 77, one past
    // its leading space at 76.
    EXPECT_EQ(places, (std::vector<std::string>{"W 1:43 [junk]", "W 1:77 [end]"}));
    // A null sink still gives the lenient reading. Stray text is then neither kept nor fatal.
    EXPECT_TRUE(read_document<Whole>(xml, package_document_options(nullptr)));
}

}  // namespace
}  // namespace pelvane::bind
