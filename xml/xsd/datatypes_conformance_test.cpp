// The datatype and facet groups of the W3C XML Schema test subset, run against the built-ins and
// facets. The schemas are read here by a small name-keyed reader (element and attribute names to
// simple types) that follows the project's own schema reading where it affects values: a
// restriction of a named type keeps only its own facets on a string base, a restriction of a
// named list stays a list, several enumerations make one facet. Content models are not checked.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "xml/namespace.hpp"
#include "xml/parser.hpp"
#include "xml/xsd/builtins.hpp"
#include "xml/xsd/conformance_test_support.hpp"
#include "xml/xsd/facets.hpp"

namespace pelvane::xml::xsd {
namespace {

using namespace conformance;

constexpr std::string_view kSuiteNs = "http://www.w3.org/XML/2004/xml-schema-test-suite/";

// Non-element nodes give an empty name, so comparisons against a real name fail for them.
std::string_view local_name(const Document& d, NodeId n) {
    const Element* e = d.element(n);
    return e ? e->name.local_name : std::string_view{};
}

// An empty name selects every element child. Text and other non-element children are skipped
// either way.
std::vector<NodeId> child_elements(const Document& d, NodeId n, std::string_view name = {}) {
    std::vector<NodeId> out;
    for (NodeId c : d.children(n))
        if (d.element(c) && (name.empty() || local_name(d, c) == name)) out.push_back(c);
    return out;
}

// Cuts everything up to the first colon: "xs:int" gives "int", and "int" stays as it is.
std::string_view strip_prefix(std::string_view qname) {
    std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Only the literal prefixes xs and xsd count as the schema namespace, with no lookup of namespace
// declarations. A schema that binds another prefix to it has its type names treated as user types.
bool has_schema_prefix(std::string_view qname) {
    return qname.starts_with("xs:") || qname.starts_with("xsd:");
}

// ---- The schema side: simple types by name -------------------------------------------------

struct SimpleType {
    // The atomic type checked for non-list values. For lists it still sets the whitespace rule
    // applied before splitting.
    BuiltinType base = BuiltinType::String;
    std::vector<Facet> facets;
    // When true, item and item_facets check each token, and facets apply to the list as a whole.
    bool is_list = false;
    // Stays String when a named item type cannot be found among the top-level simple types.
    std::optional<BuiltinType> item;
    std::vector<Facet> item_facets;
    std::optional<std::string> base_name;  // a named, non-built-in base
    std::optional<std::string> item_name;  // a named, non-built-in item type
};

// What a declaration's value is checked as: a built-in, a simple type, or nothing (complex
// content without simple content).
struct ValueType {
    // check_value checks whichever of builtin and simple is set.
    std::optional<BuiltinType> builtin;
    std::optional<SimpleType> simple;
    // Also set for unknown type names, so check_element leaves such content unchecked.
    bool complex_without_text = false;
};

class SchemaReader {
  public:
    // Named top-level types are indexed before collect runs, so a declaration can use a type
    // defined further down the schema.
    explicit SchemaReader(const Document& schema) : d_(schema) {
        NodeId root = *d_.document_element();
        for (NodeId st : child_elements(d_, root, "simpleType"))
            if (auto name = attribute(d_, st, "name")) named_simple_[std::string(*name)] = st;
        for (NodeId ct : child_elements(d_, root, "complexType"))
            if (auto name = attribute(d_, ct, "name")) named_complex_[std::string(*name)] = ct;
        collect(root);
    }

    // Lookup is by local name only, across the whole schema, so same-named declarations in
    // different scopes share one entry. Returns nullptr for an undeclared name.
    const ValueType* element_type(std::string_view name) const { return find(elements_, name); }
    const ValueType* attribute_type(std::string_view name) const { return find(attributes_, name); }

  private:
    // std::less<> lets a string_view search the map without building a std::string.
    static const ValueType* find(const std::map<std::string, ValueType, std::less<>>& m,
                                 std::string_view name) {
        auto it = m.find(name);
        return it == m.end() ? nullptr : &it->second;
    }

    // Recurses through the whole tree, so local declarations inside complex types are found too.
    // try_emplace keeps the first declaration of a name, and declarations without a name
    // attribute, such as ref uses, are skipped.
    void collect(NodeId node) {
        for (NodeId c : child_elements(d_, node)) {
            std::string_view kind = local_name(d_, c);
            if (kind == "element" || kind == "attribute") {
                if (auto name = attribute(d_, c, "name")) {
                    auto& table = kind == "element" ? elements_ : attributes_;
                    table.try_emplace(std::string(*name), declaration_type(c));
                }
            }
            collect(c);
        }
    }

    // Precedence: the type attribute, then an anonymous simpleType, then an anonymous complexType.
    // With none of these, an element is anyType, which is_simple treats as allowing children, and
    // an attribute is string.
    ValueType declaration_type(NodeId decl) {
        ValueType t;
        if (auto type = attribute(d_, decl, "type")) return named_value_type(*type);
        if (auto st = child_elements(d_, decl, "simpleType"); !st.empty()) {
            t.simple = read_simple_type(st.front());
            return t;
        }
        if (auto ct = child_elements(d_, decl, "complexType"); !ct.empty())
            return complex_value_type(ct.front());
        t.builtin = local_name(d_, decl) == "element" ? BuiltinType::AnyType : BuiltinType::String;
        return t;
    }

    // Built-in names are tried only with an xs or xsd prefix or no prefix. For example, "xs:int"
    // resolves to a built-in, while "tns:int" skips the built-ins and looks for a user type named
    // int.
    ValueType named_value_type(std::string_view qname) {
        ValueType t;
        std::string_view local = strip_prefix(qname);
        bool prefixed = qname.find(':') != std::string_view::npos;
        if (has_schema_prefix(qname) || !prefixed) {
            if (auto b = builtin_from_xsd_name(local)) {
                t.builtin = *b;
                return t;
            }
        }
        // Named simple types are re-read from their nodes on every use; nothing is cached.
        if (auto it = named_simple_.find(std::string(local)); it != named_simple_.end()) {
            t.simple = read_simple_type(it->second);
            return t;
        }
        if (auto it = named_complex_.find(std::string(local)); it != named_complex_.end())
            return complex_value_type(it->second);
        t.complex_without_text = true;  // unknown: unchecked
        return t;
    }

    // Uses the base of the first child of a simpleContent that has a base attribute, whether that
    // child is an extension or a restriction. Facets inside it are not read.
    ValueType complex_value_type(NodeId ct) {
        for (NodeId sc : child_elements(d_, ct, "simpleContent"))
            for (NodeId ext : child_elements(d_, sc))
                if (auto base = attribute(d_, ext, "base")) return named_value_type(*base);
        ValueType t;
        t.complex_without_text = true;
        return t;
    }

    // Only list and restriction children are read, and any other child leaves the defaults in
    // place.
    SimpleType read_simple_type(NodeId st) {
        SimpleType s;
        for (NodeId c : child_elements(d_, st)) {
            std::string_view kind = local_name(d_, c);
            if (kind == "list") {
                s.is_list = true;
                // The item type is resolved ignoring its prefix. A name that is not a built-in is
                // kept for resolve_named_parts, with String as the placeholder meanwhile.
                if (auto item = attribute(d_, c, "itemType")) {
                    std::string_view local = strip_prefix(*item);
                    if (auto b = builtin_from_xsd_name(local)) {
                        s.item = *b;
                    } else {
                        s.item_name = std::string(local);
                        s.item = BuiltinType::String;
                    }
                }
            } else if (kind == "restriction") {
                read_restriction(c, s);
            }
        }
        resolve_named_parts(s);
        return s;
    }

    void read_restriction(NodeId r, SimpleType& s) {
        if (auto base = attribute(d_, r, "base")) {
            std::string_view local = strip_prefix(*base);
            bool prefixed = base->find(':') != std::string_view::npos;
            std::optional<BuiltinType> b = builtin_from_xsd_name(local);
            if (has_schema_prefix(*base) || !prefixed) {
                // The three built-in list types become a list of their item type; for example,
                // base="xs:IDREFS" gives is_list with item IDREF.
                if (local == "NMTOKENS" || local == "IDREFS" || local == "ENTITIES") {
                    s.is_list = true;
                    s.item = local == "NMTOKENS" ? BuiltinType::NMTOKEN
                             : local == "IDREFS" ? BuiltinType::IDREF
                                                 : BuiltinType::ENTITY;
                }
                if (b) {
                    s.base = *b;
                } else if (prefixed) {
                    s.base = BuiltinType::String;
                } else {
                    s.base_name = std::string(local);
                }
            } else {
                // A name with any other prefix is always taken as a user type.
                s.base_name = std::string(local);
            }
        } else if (auto inner = child_elements(d_, r, "simpleType"); !inner.empty()) {
            // The anonymous base passes on its base, list and item properties but not its own
            // facets; only this restriction's facets are kept.
            SimpleType i = read_simple_type(inner.front());
            s.is_list = i.is_list;
            s.base = i.base;
            s.item = i.item;
            s.item_name = i.item_name;
            s.item_facets = i.item_facets;
        }
        // Every child is offered to read_facet, including an inner simpleType, which matches no
        // facet name and adds nothing.
        for (NodeId f : child_elements(d_, r)) read_facet(f, s.facets);
    }

    void read_facet(NodeId f, std::vector<Facet>& facets) {
        std::string_view kind = local_name(d_, f);
        // A missing value attribute reads as an empty string.
        std::string value(attribute(d_, f, "value").value_or(""));
        // Accepts only an optional '+' followed by decimal digits, so "-1", "" or "1.5" give
        // nullopt and the facet is dropped. std::stoull throws std::out_of_range for values beyond
        // the unsigned 64-bit range.
        auto count = [&]() -> std::optional<std::uint64_t> {
            std::string_view v = value;
            if (v.starts_with('+')) v.remove_prefix(1);
            if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
                return std::nullopt;
            return std::stoull(std::string(v));
        };
        if (kind == "minLength" || kind == "maxLength" || kind == "length" ||
            kind == "totalDigits" || kind == "fractionDigits") {
            auto n = count();
            if (!n) return;
            if (kind == "minLength") facets.push_back(facet::MinLength{*n});
            if (kind == "maxLength") facets.push_back(facet::MaxLength{*n});
            if (kind == "length") facets.push_back(facet::Length{*n});
            if (kind == "totalDigits") facets.push_back(facet::TotalDigits{*n});
            if (kind == "fractionDigits") facets.push_back(facet::FractionDigits{*n});
        } else if (kind == "pattern") {
            // Each pattern child becomes a separate facet.
            facets.push_back(facet::Pattern{value});
        } else if (kind == "enumeration") {
            // Enumerations merge into the first Enumeration facet, so three enumeration children
            // make one facet with three values.
            for (Facet& existing : facets)
                if (auto* e = std::get_if<facet::Enumeration>(&existing)) {
                    e->values.push_back(value);
                    return;
                }
            facets.push_back(facet::Enumeration{{value}});
        } else if (kind == "minInclusive") {
            // Bounds are kept as text; validate_facet compares them using the base type.
            facets.push_back(facet::MinInclusive{value});
        } else if (kind == "maxInclusive") {
            facets.push_back(facet::MaxInclusive{value});
        } else if (kind == "minExclusive") {
            facets.push_back(facet::MinExclusive{value});
        } else if (kind == "maxExclusive") {
            facets.push_back(facet::MaxExclusive{value});
        }
    }

    // A named base passes on only its list property; a named item type its built-in and its
    // own facets.
    void resolve_named_parts(SimpleType& s) {
        // If the named base is not a list, s keeps its String base and gains neither the base's
        // built-in nor its facets. An item type already set on s is kept.
        if (s.base_name) {
            if (auto it = named_simple_.find(*s.base_name); it != named_simple_.end()) {
                SimpleType base = read_simple_type(it->second);
                if (base.is_list) {
                    s.is_list = true;
                    if (!s.item) {
                        s.item = base.item;
                        s.item_facets = base.item_facets;
                    }
                }
            }
        }
        if (s.item_name) {
            // The named item type's own list property is ignored; only its base and facets become
            // the item's.
            if (auto it = named_simple_.find(*s.item_name); it != named_simple_.end()) {
                SimpleType item = read_simple_type(it->second);
                s.item = item.base;
                s.item_facets = item.facets;
            }
        }
    }

    // A reference, so the reader must not outlive the schema Document.
    const Document& d_;
    std::map<std::string, NodeId> named_simple_;
    std::map<std::string, NodeId> named_complex_;
    std::map<std::string, ValueType, std::less<>> elements_;
    std::map<std::string, ValueType, std::less<>> attributes_;
};

// ---- The instance side ---------------------------------------------------------------------

void check_simple(std::string_view text, const SimpleType& s, const Document& d, NodeId n,
                  std::vector<ValidationError>& findings) {
    // Normalization follows the base's whitespace rule, for lists too, before any splitting into
    // items.
    std::string normalized = apply_whitespace_normalization(text, whitespace_for_type(s.base));
    if (s.is_list) {
        std::vector<std::string_view> items = split_white_space(normalized);
        // With no item type known, only the list facets are checked.
        if (s.item) {
            for (std::string_view item : items) {
                validate_builtin_value(item, *s.item, d, n, findings);
                for (const Facet& f : s.item_facets)
                    validate_facet(item, f, *s.item, d, n, findings);
            }
        }
        // List facets receive the item count; for example, "a b c" gives 3 for a length facet.
        for (const Facet& f : s.facets)
            validate_list_facet(items.size(), f, normalized, d, n, findings);
        return;
    }
    validate_builtin_value(normalized, s.base, d, n, findings);
    for (const Facet& f : s.facets) validate_facet(normalized, f, s.base, d, n, findings);
}

void check_value(std::string_view text, const ValueType& t, const Document& d, NodeId n,
                 std::vector<ValidationError>& findings) {
    // When only complex_without_text is set, nothing is checked.
    if (t.simple) check_simple(text, *t.simple, d, n, findings);
    if (t.builtin) validate_builtin_value(text, *t.builtin, d, n, findings);
}

bool is_simple(const ValueType& t) {
    // AnyType counts as not simple, so an element declared without a type may have child elements.
    return t.simple || (t.builtin && *t.builtin != BuiltinType::AnyType);
}

void check_element(const SchemaReader& schema, const Document& d, NodeId n,
                   std::vector<ValidationError>& findings) {
    const Element* e = d.element(n);
    bool has_child_elements = !child_elements(d, n).empty();
    std::optional<std::string_view> xsi_type;
    for (const Attribute& a : e->attributes) {
        // Attributes in the xsi namespace are never checked as values; only xsi:type is
        // remembered.
        if (a.name.namespace_uri == kXsiNamespace) {
            if (a.name.local_name == "type") xsi_type = a.value;
            continue;
        }
        if (a.name.namespace_uri) continue;
        // Other unqualified attributes are looked up by local name in the schema's global
        // attribute table.
        if (const ValueType* t = schema.attribute_type(a.name.local_name))
            check_value(a.value, *t, d, n, findings);
    }
    // xsi:type takes over only with an xs or xsd prefix. If that name is not a built-in, neither
    // branch runs, so the element's text goes unchecked.
    if (xsi_type && has_schema_prefix(*xsi_type)) {
        if (auto b = builtin_from_xsd_name(strip_prefix(*xsi_type))) {
            // For example, xsi:type="xs:int" on an element with child elements is reported rather
            // than having its text checked.
            if (*b == BuiltinType::NOTATION || has_child_elements) {
                findings.push_back(finding_at(d, n, "xsi:type not usable here"));
            } else if (*b != BuiltinType::AnyType) {
                // The text of all descendants is checked against the built-in.
                validate_builtin_value(d.text_content_deep(n), *b, d, n, findings);
            }
        }
    } else if (const ValueType* t = schema.element_type(e->name.local_name)) {
        // Reported once here, instead of checking the text of the children as the value.
        if (is_simple(*t) && has_child_elements) {
            findings.push_back(finding_at(d, n, "simple type with child elements"));
        } else if (!t->complex_without_text) {
            check_value(d.text_content_deep(n), *t, d, n, findings);
        }
    }
    // Children are checked whatever the outcome for this element, and all findings collect in one
    // vector.
    for (NodeId c : child_elements(d, n)) check_element(schema, d, c, findings);
}

// ---- The test metadata ---------------------------------------------------------------------

struct Outcome {
    // Counts only groups whose schema file exists.
    std::size_t groups = 0;
    // Instance tests that have an expectation for XSD 1.0.
    std::size_t instances = 0;
    std::size_t agreed = 0;
    // Keys start with the short name, so names from the two test sets cannot collide when merged.
    std::set<std::string> disagreements;  // "testSet/group/test"
    // Groups whose schema exists but cannot be read or parsed.
    std::size_t unreadable = 0;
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
        // Only the first schemaTest of a group and its first schemaDocument are used.
        auto schema_tests = child_elements(*set, group, "schemaTest");
        if (schema_tests.empty()) continue;
        auto schema_docs = child_elements(*set, schema_tests.front(), "schemaDocument");
        if (schema_docs.empty()) continue;
        fs::path schema_path =
            set_path.parent_path() / std::string(*xlink_href(*set, schema_docs.front()));
        // Groups whose schema is missing are left out of every count.
        if (!fs::exists(schema_path)) continue;  // not in the subset
        ++out.groups;
        std::optional<Document> schema_doc = load(schema_path);
        if (!schema_doc) {
            ++out.unreadable;
            continue;
        }
        SchemaReader schema(*schema_doc);
        std::string group_name(*attribute(*set, group, "name"));
        for (NodeId test : child_elements(*set, group, "instanceTest")) {
            // Tests marked version 1.1 are skipped. Among expected elements, one with no version
            // or version 1.0 sets the expectation, and the last such element wins.
            if (attribute(*set, test, "version") == "1.1") continue;
            std::optional<std::string_view> expected;
            for (NodeId e : child_elements(*set, test, "expected")) {
                auto version = attribute(*set, e, "version");
                if (!version || *version == "1.0") expected = attribute(*set, e, "validity");
            }
            // A test with only 1.1 expectations is not counted.
            if (!expected) continue;
            ++out.instances;
            auto docs = child_elements(*set, test, "instanceDocument");
            fs::path instance_path =
                set_path.parent_path() / std::string(*xlink_href(*set, docs.front()));
            std::optional<Document> instance = load(instance_path);
            std::string key =
                fmt::format("{}/{}/{}", short_name, group_name, *attribute(*set, test, "name"));
            // An instance that cannot be read counts as invalid, so it agrees with a test that
            // expects invalid.
            bool valid = false;
            if (instance) {
                std::vector<ValidationError> findings;
                check_element(schema, *instance, *instance->document_element(), findings);
                valid = findings.empty();
            }
            // Any expected value other than "valid", such as "invalid", means the suite expects
            // invalid.
            if (valid == (*expected == "valid")) {
                ++out.agreed;
            } else {
                out.disagreements.insert(key);
            }
        }
    }
    return out;
}

// ---- The run, against the differences kept on purpose --------------------------------------

TEST(DatatypeConformance, W3cDatatypeAndFacetGroups) {
    if (!fs::exists(suite_root())) GTEST_SKIP() << "suite not unpacked";
    Outcome ms = run_test_set("msMeta/DataTypes_w3c.xml", "DataTypes");
    Outcome sun = run_test_set("sunMeta/SType.testSet", "SType");
    // These counts pin the subset, so a change in which schemas are present or in the test
    // filtering shows up here.
    EXPECT_EQ(ms.groups, 1184u);
    EXPECT_EQ(sun.groups, 107u);
    EXPECT_EQ(ms.instances, 1181u);
    EXPECT_EQ(sun.instances, 150u);
    EXPECT_EQ(ms.unreadable + sun.unreadable, 0u);

    // Both sets go through one check, since expected_disagreements lists tests from both runs.
    std::set<std::string> actual = ms.disagreements;
    actual.insert(sun.disagreements.begin(), sun.disagreements.end());
    const std::size_t listed = expect_exactly_the_listed_disagreements(actual);
    std::cout << fmt::format(
        "datatypes: {} of {} instance tests agree ({} groups); SType: {} of "
        "{} ({} groups); {} listed disagreements\n",
        ms.agreed, ms.instances, ms.groups, sun.agreed, sun.instances, sun.groups, listed);
}

}  // namespace
}  // namespace pelvane::xml::xsd
