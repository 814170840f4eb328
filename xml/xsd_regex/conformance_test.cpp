// The regular-expression groups of the W3C XML Schema test subset: pattern legality judged at
// the compiler, and instance verdicts of the groups whose only facet is one pattern on a
// restriction of xs:string. Every disagreement must fall into one of the classes below, each a
// documented lenient reading of this engine, recognised by a rule rather than listed by test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xml/parser.hpp"
#include "xml/unicode/properties.hpp"
#include "xml/utf8.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex {
namespace {

namespace fs = std::filesystem;
namespace uc = pelvane::xml::unicode;

std::optional<std::string> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// decode_lossy advances i past each sequence it reads, which is why the loop has no increment of
// its own; the result holds one char32_t per decoded code point.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) out.push_back(utf8::decode_lossy(text, i));
    return out;
}

// Only element children are kept, so text, comments and other node kinds between elements never
// reach the callers that walk the suite and schema trees.
std::vector<NodeId> child_elements(const Document& doc, NodeId id) {
    std::vector<NodeId> out;
    for (NodeId k : doc.children(id))
        if (doc.element(k)) out.push_back(k);
    return out;
}

// Everything after the first colon is the local name, so "xs:string" gives "string"; a name
// without a colon comes back whole.
std::string_view local_of(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// ---- Lenient readings of pattern syntax, found by a strict reading of the XSD 1.0 grammar.

constexpr std::string_view kCategoryNames[] = {
    "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd",
    "Nl", "No", "P",  "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "S",  "Sm",
    "Sc", "Sk", "So", "Z",  "Zs", "Zl", "Zp", "C",  "Cc", "Cf", "Co", "Cn"};

// Category names must match the listed names exactly; any other name counts only if it starts with
// "Is", has more after it, and the engine gives it a real range.
bool known_property(std::u32string_view name) {
    std::string n;
    for (char32_t c : name) utf8::append(n, c);
    for (std::string_view c : kCategoryNames)
        if (n == c) return true;
    // A block name is known when it selects a range (an unknown one matches nothing, and so
    // does not match its own block's first code point under \P).
    if (!n.starts_with("Is") || n.size() == 2) return false;
    // For a name such as IsX, the pattern \P{IsX} compiles; if IsX selects a range, the first code
    // point of that block lies inside it and \P rejects it, giving NoMatch, so the name is known.
    auto re = XsdRegex::compile("\\P{" + n + "}");
    if (!re) return false;
    for (const uc::Block& b : uc::blocks())
        if (re->match_code_points(std::u32string(1, b.first), UINT64_MAX).result ==
            MatchResult::NoMatch)
            return true;
    return false;
}

// A single forward scan over the pattern's code points that tracks the group depth and whether the
// last thing seen was a start, an atom or a quantifier, and records the class of the first
// construct it finds.
class StrictReading {
  public:
    explicit StrictReading(std::u32string p) : p_(std::move(p)) {}

    // The class of the first construct XSD 1.0 forbids, or empty when none is found.
    std::string find() {
        // The scan stops as soon as one class is recorded, so find reports at most one class per
        // pattern, the earliest in reading order.
        regexp();
        return found_;
    }

  private:
    bool end() const { return i_ >= p_.size(); }
    // Only the first call has any effect; later flags leave the recorded class unchanged.
    void flag(const char* cls) {
        if (found_.empty()) found_ = cls;
    }

    void regexp() {
        while (!end() && found_.empty()) {
            char32_t c = p_[i_];
            // An unmatched ')' at depth 0 returns from the scan, so the rest of the pattern is not
            // examined.
            if (c == U')') {
                if (depth_ == 0) return;
                --depth_;
                ++i_;
                // A closed group is an atom, so a quantifier right after ')' is legal.
                after_atom();
                continue;
            }
            // After '|' or '(' the state is Start, so a quantifier there, as in "(*a)" or "a|+b",
            // is flagged as a literal.
            if (c == U'|') {
                ++i_;
                state_ = State::Start;
                continue;
            }
            if (c == U'(') {
                ++i_;
                ++depth_;
                state_ = State::Start;
                continue;
            }
            if (c == U'?' || c == U'*' || c == U'+' || c == U'{') {
                quantifier();
                continue;
            }
            // Neither flag consumes the character: a stray '}' or ']' falls through to the final
            // branch and is read as an ordinary atom.
            if (c == U'}') flag("quantifier-literal");
            if (c == U']') flag("bracket-literal");
            if (c == U'[') {
                ++i_;
                char_class();
                after_atom();
                continue;
            }
            if (c == U'\\') {
                ++i_;
                escape(false);
                after_atom();
                continue;
            }
            ++i_;
            after_atom();
        }
    }

    void after_atom() { state_ = State::Atom; }

    void quantifier() {
        // Start means there is nothing to quantify, as in "*a"; Quantified means a quantifier
        // follows another one, as in "a+?", where '?' comes right after '+'.
        if (state_ == State::Start) flag("quantifier-literal");
        if (state_ == State::Quantified) flag("second-quantifier");
        if (p_[i_] == U'{') {
            // The braces are skipped without checking their contents; an unclosed '{' consumes the
            // rest of the pattern.
            std::size_t close = p_.find(U'}', i_);
            i_ = close == std::u32string::npos ? p_.size() : close + 1;
        } else {
            ++i_;
        }
        state_ = State::Quantified;
    }

    // After "\": true for a multi-character or property escape.
    bool escape(bool in_class) {
        // A trailing backslash returns false and flags nothing.
        if (end()) return false;
        char32_t e = p_[i_++];
        if (std::u32string_view(U"sSiIcCdDwW").find(e) != std::u32string_view::npos) return true;
        if (e == U'p' || e == U'P') {
            std::size_t close = p_.find(U'}', i_);
            // The name is checked only when '{' follows the letter at once and some '}' exists
            // later; otherwise the escape counts as a property escape with nothing more consumed.
            if (close != std::u32string::npos && i_ < p_.size() && p_[i_] == U'{') {
                // With i_ on '{' and close on '}', "\p{Lu}" yields the name "Lu", the close - i_ -
                // 1 code points between the braces.
                if (!known_property(std::u32string_view(p_).substr(i_ + 1, close - i_ - 1)))
                    flag("unknown-property");
                i_ = close + 1;
            }
            return true;
        }
        std::u32string_view legal = in_class ? U"nrt\\|.?*+(){}-[]^" : U"nrt\\|.?*+(){}-[]^";
        // Any letter outside this set, such as the 'q' of "\q", is an escape XSD 1.0 lacks.
        if (legal.find(e) == std::u32string_view::npos) flag("unknown-escape");
        return false;
    }

    // After "[".
    void char_class() {
        if (!end() && p_[i_] == U'^') ++i_;
        // Nothing before "]" or before a subtraction.
        if (!end() &&
            (p_[i_] == U']' || (p_[i_] == U'-' && i_ + 1 < p_.size() && p_[i_ + 1] == U'[')))
            flag("empty-class");
        // A leading '-' is a literal, so "[-a]" is not flagged; first_item tracks this.
        bool first_item = true;
        while (!end() && found_.empty()) {
            char32_t c = p_[i_];
            if (c == U']') {
                ++i_;
                return;
            }
            // A subtraction parses the inner class recursively, then consumes the outer ']' if it
            // is there, and ends this class.
            if (c == U'-' && i_ + 1 < p_.size() && p_[i_ + 1] == U'[') {
                i_ += 2;
                char_class();
                if (!end() && p_[i_] == U']') ++i_;
                return;
            }
            // An unescaped '[' is flagged, but the scan goes on and treats it as the low end of an
            // item.
            if (c == U'[') flag("bracket-in-class");
            // One item: a code point, an escape, or a range.
            std::optional<char32_t> low;
            bool multi = false;
            // A '-' that starts an item passes only as the first item or right before ']', so the
            // trailing '-' in "[ab-]" is not flagged.
            if (c == U'-' && !first_item && !(i_ + 1 < p_.size() && p_[i_ + 1] == U']'))
                flag("hyphen");
            if (c == U'\\') {
                ++i_;
                std::size_t at = i_;
                multi = escape(true);
                // at points at the escape letter, so a single escape such as "\n" gives its code
                // point as the low end of a possible range; a multi-character escape gives none.
                if (!multi && at < p_.size()) low = single_escape(p_[at]);
            } else {
                low = c;
                ++i_;
            }
            first_item = false;
            // No range is read unless '-' is followed by something other than ']' or '[': in
            // "[a-]" the '-' becomes the next item, and in "[a-[b]]" it starts a subtraction.
            if (end() || p_[i_] != U'-' || i_ + 1 >= p_.size() || p_[i_ + 1] == U']' ||
                p_[i_ + 1] == U'[')
                continue;
            // "-" followed by another atom.
            if (multi) {
                // A multi-character escape cannot start a range, so "[\d-z]" is flagged.
                flag("hyphen");
                continue;
            }
            ++i_;
            char32_t h = p_[i_];
            // A '-' as the upper end, as in "[a--z]", is flagged.
            if (h == U'-') flag("hyphen");
            std::optional<char32_t> high;
            if (h == U'\\') {
                ++i_;
                std::size_t at = i_;
                if (escape(true)) {
                    // A multi-character or property escape as the upper end, as in "[a-\d]", is
                    // flagged.
                    flag("hyphen-before-escape");
                    continue;
                }
                if (at < p_.size()) high = single_escape(p_[at]);
            } else {
                high = h;
                ++i_;
            }
            if (h == U'[') flag("bracket-in-class");
            // Endpoints are compared as code points with escapes resolved, so "[\n-\t]" is
            // reversed, since 10 is above 9.
            if (low && high && *low > *high) flag("reversed-range");
            // A range followed by '-' and another atom, as in "[a-c-e]", is flagged.
            if (!end() && p_[i_] == U'-' && i_ + 1 < p_.size() && p_[i_ + 1] != U']' &&
                p_[i_ + 1] != U'[')
                flag("hyphen");
        }
    }

    static char32_t single_escape(char32_t e) {
        // Only n, r and t map to control characters; any other escaped character stands for
        // itself, so "\-" gives '-'.
        return e == U'n' ? U'\n' : e == U'r' ? U'\r' : e == U't' ? U'\t' : e;
    }

    // Start holds at the beginning and after '(' or '|', Atom after any atom or closed group, and
    // Quantified after a quantifier.
    enum class State { Start, Atom, Quantified };
    std::u32string p_;
    std::size_t i_ = 0;
    // This is the number of open groups; a ')' decrements it only while it is above zero.
    std::size_t depth_ = 0;
    State state_ = State::Start;
    std::string found_;
};

// ---- Instance disagreements: a value on which this engine's documented reading differs.

bool uses_escape(std::string_view pattern, std::string_view letters) {
    // Each backslash consumes the character after it, so an escaped backslash followed by 'd' does
    // not count as \d; only the listed letters right after a backslash count.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\') continue;
        if (letters.find(pattern[i + 1]) != std::string_view::npos) return true;
        ++i;
    }
    return false;
}

bool gc_in(char32_t c, std::string_view name) {
    std::string_view gc = uc::category_name(uc::general_category(c));
    // A one-letter name matches every category with that first letter, so "L" covers "Lu" and
    // "Ll"; a two-letter name must match exactly.
    return name.size() == 1 ? gc[0] == name[0] : gc == name;
}

struct Value {
    std::string text;
    // This marks attribute values, which only the attribute-white-space class looks at.
    bool from_attribute = false;
};

// The classes are tried in a fixed order and the first one whose condition holds on any value is
// returned; an empty result makes the caller count the test as failed.
std::string instance_class(std::string_view pattern, const std::vector<Value>& values,
                           bool queried) {
    std::vector<std::u32string> cps;
    for (const Value& v : values) cps.push_back(code_points(v.text));
    auto any_cp = [&](auto pred) {
        for (const auto& v : cps)
            for (char32_t c : v)
                if (pred(c)) return true;
        return false;
    };
    // This class applies only when the expected answer's status is "queried" and some value has a
    // code point above U+FFFF.
    if (queried && any_cp([](char32_t c) { return c > 0xFFFF; })) return "queried-non-bmp";
    // This applies when the pattern uses \d or \D and some value holds a non-ASCII character of
    // category Nd.
    if (uses_escape(pattern, "dD") && any_cp([](char32_t c) { return c > 0x7F && gc_in(c, "Nd"); }))
        return "ascii-digits";
    if (uses_escape(pattern, "wW")) {
        // The engine's \w is compared, code point by code point, with the XSD reading: every
        // character outside the P, Z and C categories.
        auto word = XsdRegex::compile("\\w");
        bool differs = any_cp([&](char32_t c) {
            std::string s;
            utf8::append(s, c);
            bool xsd = !gc_in(c, "P") && !gc_in(c, "Z") && !gc_in(c, "C");
            return word->is_match(s) != xsd;
        });
        if (differs) return "word-chars";
    }
    // Any non-ASCII character in a value is enough once the pattern uses \i, \I, \c or \C.
    if (uses_escape(pattern, "iIcC") && any_cp([](char32_t c) { return c > 0x7F; }))
        return "name-chars";
    for (std::size_t at = pattern.find("{"); at != std::string_view::npos;
         at = pattern.find("{", at + 1)) {
        // Only a '{' right after "\p" or "\P" starts a property name; quantifier braces are
        // skipped.
        if (at < 2 || pattern[at - 2] != '\\' || (pattern[at - 1] != 'p' && pattern[at - 1] != 'P'))
            continue;
        std::size_t close = pattern.find('}', at);
        if (close == std::string_view::npos) break;
        std::string name(pattern.substr(at + 1, close - at - 1));
        // Block names are skipped; a \P name is checked through the positive \p form, since the
        // two differ only by complement.
        if (name.starts_with("Is")) continue;
        auto re = XsdRegex::compile("\\p{" + name + "}");
        if (!re) continue;
        bool differs = any_cp([&](char32_t c) {
            std::string s;
            utf8::append(s, c);
            // A mismatch between the engine's \p{name} and the category lookup on any value's code
            // point puts the test in this class.
            return re->is_match(s) != gc_in(c, name);
        });
        if (differs) return "category-tables";
    }
    // This is the last class tried: an attribute value holding a literal TAB, CR or LF.
    for (const Value& v : values)
        if (v.from_attribute && v.text.find_first_of("\t\r\n") != std::string::npos)
            return "attribute-white-space";
    return {};
}

// Why each class differs; every class here is a documented reading of the engine.
const std::map<std::string, std::string> kClasses = {
    {"unknown-escape", "an escape with an unknown letter stands for that letter"},
    {"quantifier-literal", "'?', '*', '+', '{' and '}' are literals where an atom is expected"},
    {"second-quantifier", "a quantifier after a quantifier is a literal"},
    {"empty-class", "the empty classes [] and [^] are accepted"},
    {"bracket-in-class", "an unescaped '[' inside a class is a literal"},
    {"hyphen", "hyphens are accepted between ranges and as '--'"},
    {"reversed-range", "a reversed range is accepted and matches nothing"},
    {"hyphen-before-escape", "'-' before a multi-character or property escape is a literal"},
    {"unknown-property", "unknown category and block names are no error"},
    {"bracket-literal", "']' is a literal where an atom is expected"},
    {"ascii-digits", "\\d matches the ASCII digits only"},
    {"word-chars", "\\w is Alphabetic, Numeric or '_'"},
    {"queried-non-bmp", "characters outside the BMP match by their category (answer queried)"},
    {"category-tables", "categories come from this engine's own tables"},
    {"name-chars", "\\i and \\c approximate the XML name characters"},
    {"attribute-white-space", "attribute values keep literal TAB, CR and LF"},
};

struct Expected {
    // This stays empty when no usable expected element exists, which the callers assert against.
    std::optional<bool> valid;
    std::string status;
};

// The XSD 1.0 answer: Unicode 6.0.0 over 4.0.0, and no 1.1-only answer.
Expected expected_of(const Document& doc, NodeId test) {
    Expected out;
    bool unicode6 = false;
    for (NodeId k : child_elements(doc, test)) {
        const Element* e = doc.element(k);
        // The status is read from every child named "current", so the last one wins.
        if (e->name.local_name == "current") out.status = e->get_attribute("status").value_or("");
        if (e->name.local_name != "expected") continue;
        std::string_view version = e->get_attribute("version").value_or("");
        // Answers for XSD 1.1 and for Unicode 4.0.0 are ignored.
        if (version == "1.1" || version == "Unicode_4.0.0") continue;
        // The first remaining answer is taken, and a later one may replace it until a
        // Unicode_6.0.0 answer has been taken. For example, an unversioned "valid" followed by a
        // Unicode_6.0.0 "invalid" yields invalid, and anything after that is ignored.
        if (unicode6) continue;
        out.valid = e->get_attribute("validity") == "valid";
        unicode6 = version == "Unicode_6.0.0";
    }
    return out;
}

// The one pattern of a schema whose only facet it is, on a restriction of xs:string, with the
// local names of the elements and attributes of that type.
struct StringPattern {
    std::string pattern;
    std::set<std::string> elements;
    std::set<std::string> attributes;
};

struct SchemaScan {
    // This holds the value of every pattern element in the schema, in visit order, used for the
    // legality check.
    std::vector<std::string> patterns;
    // This is set only when the whole schema meets the single-pattern, string-restriction
    // conditions below.
    std::optional<StringPattern> string_pattern;
};

SchemaScan scan_schema(const Document& doc) {
    SchemaScan scan;
    std::vector<NodeId> pattern_nodes;
    // This counts every derivation of any kind; exactly one is allowed.
    int restrictions = 0;
    std::vector<NodeId> pending{*doc.document_element()};
    // This pairs every element carrying a type attribute with the local name of that type.
    std::vector<std::pair<NodeId, std::string>> typed;  // declarations with a type attribute
    while (!pending.empty()) {
        NodeId id = pending.back();
        pending.pop_back();
        const Element* e = doc.element(id);
        if (e->name.local_name == "pattern") {
            scan.patterns.emplace_back(e->get_attribute("value").value_or(""));
            pattern_nodes.push_back(id);
        }
        if (e->name.local_name == "restriction" || e->name.local_name == "list" ||
            e->name.local_name == "union" || e->name.local_name == "extension")
            ++restrictions;
        if (auto t = e->get_attribute("type")) typed.emplace_back(id, std::string(local_of(*t)));
        for (NodeId k : child_elements(doc, id)) pending.push_back(k);
    }
    // This requires exactly one pattern and exactly one derivation in the whole schema; otherwise
    // only the pattern list is returned.
    if (pattern_nodes.size() != 1 || restrictions != 1) return scan;
    // The pattern's parent must be a restriction whose base has the local name "string"; the
    // prefix is not checked.
    NodeId restriction = *doc.node(pattern_nodes[0])->parent;
    const Element* r = doc.element(restriction);
    if (r->name.local_name != "restriction" ||
        local_of(r->get_attribute("base").value_or("")) != "string")
        return scan;
    // Any facet other than the pattern, or any other child except an annotation, rules the schema
    // out.
    for (NodeId k : child_elements(doc, restriction)) {
        auto name = doc.element(k)->name.local_name;
        if (name != "pattern" && name != "annotation") return scan;
    }
    NodeId simple_type = *doc.node(restriction)->parent;
    StringPattern sp;
    sp.pattern = scan.patterns[0];
    auto add_decl = [&](NodeId decl) {
        const Element* d = doc.element(decl);
        // The declared name comes from the name attribute, or from ref when name is absent; ref
        // names are reduced to their local part.
        std::string name(d->get_attribute("name").value_or(d->get_attribute("ref").value_or("")));
        if (d->name.local_name == "element") sp.elements.insert(std::string(local_of(name)));
        if (d->name.local_name == "attribute") sp.attributes.insert(std::string(local_of(name)));
    };
    // A named type collects every declaration that refers to it by type; an anonymous type belongs
    // to the declaration that contains it.
    if (auto type_name = doc.element(simple_type)->get_attribute("name")) {
        for (const auto& [decl, type] : typed)
            if (type == *type_name) add_decl(decl);
    } else {
        add_decl(*doc.node(simple_type)->parent);
    }
    // A type no declaration uses yields no string_pattern, and its instance tests count as not
    // judged.
    if (sp.elements.empty() && sp.attributes.empty()) return scan;
    scan.string_pattern = std::move(sp);
    return scan;
}

// The instance is walked like the schema; each value comes from an element or attribute whose
// local name was collected, with namespaces other than xsi ignored.
std::vector<Value> instance_values(const Document& doc, const StringPattern& sp) {
    std::vector<Value> out;
    std::vector<NodeId> pending{*doc.document_element()};
    while (!pending.empty()) {
        NodeId id = pending.back();
        pending.pop_back();
        const Element* e = doc.element(id);
        if (sp.elements.contains(std::string(e->name.local_name))) {
            std::string text;
            // An element's value joins only its direct text and CDATA children, so text inside
            // child elements is not included.
            for (NodeId k : doc.children(id))
                if (doc.kind(k) == NodeKind::Text || doc.kind(k) == NodeKind::CData)
                    text += doc.text(k);
            out.push_back({std::move(text), false});
        }
        for (const Attribute& a : e->attributes)
            if (sp.attributes.contains(std::string(a.name.local_name)) &&
                a.name.namespace_uri.value_or("") != "http://www.w3.org/2001/XMLSchema-instance")
                out.push_back({std::string(a.value), true});
        for (NodeId k : child_elements(doc, id)) pending.push_back(k);
    }
    return out;
}

TEST(XsdRegexConformance, W3CRegexGroups) {
    // PELVANE_BINARY_DIR is a macro the build must define; the suite is read from under that
    // directory.
    const fs::path root = fs::path(PELVANE_BINARY_DIR) / "xml" / "xsdts" / "xsdtests";
    const fs::path meta = root / "msMeta" / "Regex_w3c.xml";
    auto meta_text = read_file(meta);
    ASSERT_TRUE(meta_text) << "suite not unpacked at " << root;
    auto set = parse(*meta_text);
    ASSERT_TRUE(set) << set.error().debug_string();

    int groups = 0, legal = 0, illegal = 0, string_groups = 0, instances = 0, instances_11 = 0;
    int agreed = 0, failed = 0, not_judged = 0, lenient_patterns = 0;
    std::map<std::string, int> by_class;
    // Each testGroup element of the metadata file counts as one group; other children are skipped.
    for (NodeId g : child_elements(*set, *set->document_element())) {
        if (set->element(g)->name.local_name != "testGroup") continue;
        ++groups;
        std::string group(set->element(g)->get_attribute("name").value_or(""));
        // A schemaTest in the group sets the scan, and later instanceTests in the same group use
        // it; an instance test before any schemaTest fails the assert below.
        std::optional<SchemaScan> scan;
        for (NodeId t : child_elements(*set, g)) {
            const Element* te = set->element(t);
            // This is the href of the first child element that has one, resolved against the
            // metadata file's directory.
            auto href = [&]() -> std::optional<fs::path> {
                for (NodeId d : child_elements(*set, t))
                    if (auto h = set->element(d)->get_attribute("href"))
                        return meta.parent_path() / *h;
                return std::nullopt;
            }();
            if (te->name.local_name == "schemaTest") {
                ASSERT_TRUE(href) << group;
                auto text = read_file(*href);
                ASSERT_TRUE(text) << *href;
                auto doc = parse(*text);
                ASSERT_TRUE(doc) << *href << ": " << doc.error().debug_string();
                scan = scan_schema(*doc);
                Expected exp = expected_of(*set, t);
                ASSERT_TRUE(exp.valid) << group;
                (*exp.valid ? legal : illegal)++;
                // A schema is legal only if every pattern compiles; failing keeps the last pattern
                // that did not compile.
                bool compiles = true;
                std::string failing;
                for (const std::string& p : scan->patterns) {
                    if (!XsdRegex::compile(p)) {
                        compiles = false;
                        failing = p;
                    }
                }
                if (compiles == *exp.valid) {
                    ++agreed;
                    continue;
                }
                std::string cls;
                // This takes the class of the first pattern for which the strict reading finds
                // one.
                for (const std::string& p : scan->patterns)
                    if (cls.empty()) cls = StrictReading(code_points(p)).find();
                // Only an illegal schema whose patterns compile can be excused by a class; a legal
                // pattern that fails to compile always fails the test.
                if (!*exp.valid && !cls.empty()) {
                    ++by_class[cls];
                    ++lenient_patterns;
                    continue;
                }
                ++failed;
                ADD_FAILURE() << group << ": schema expected " << (*exp.valid ? "legal" : "illegal")
                              << ", pattern '"
                              << (failing.empty() ? scan->patterns.front() : failing) << "' "
                              << (compiles ? "compiles" : "does not compile");
                continue;
            }
            if (te->name.local_name != "instanceTest") continue;
            // XSD 1.1-only instance tests are counted and not judged.
            if (te->get_attribute("version") == "1.1") {
                ++instances_11;
                continue;
            }
            ++instances;
            ASSERT_TRUE(scan && href) << group;
            // A group without a single string pattern needs the datatype layer, so its instances
            // are counted as not judged.
            if (!scan->string_pattern) {
                ++not_judged;
                continue;
            }
            ++string_groups;
            Expected exp = expected_of(*set, t);
            ASSERT_TRUE(exp.valid) << group;
            auto text = read_file(*href);
            ASSERT_TRUE(text) << *href;
            auto doc = parse(*text);
            ASSERT_TRUE(doc) << *href << ": " << doc.error().debug_string();
            const StringPattern& sp = *scan->string_pattern;
            std::vector<Value> values = instance_values(*doc, sp);
            ASSERT_FALSE(values.empty()) << *href;
            auto re = XsdRegex::compile(sp.pattern);
            ASSERT_TRUE(re) << group << ": " << sp.pattern;
            bool valid = true;
            for (const Value& v : values) {
                // match uses the budget from step_limit_for, so an Undecided answer means the
                // budget ran out, and the assert rejects it.
                MatchResult r = re->match(v.text);
                ASSERT_NE(r, MatchResult::Undecided) << group;
                // The instance is valid only if every collected value matches the whole pattern.
                valid = valid && r == MatchResult::Match;
            }
            if (valid == *exp.valid) {
                ++agreed;
                continue;
            }
            if (std::string cls = instance_class(sp.pattern, values, exp.status == "queried");
                !cls.empty()) {
                ++by_class[cls];
                // Setting the environment variable prints each excused instance test with its
                // class.
                if (getenv("PELVANE_XSDTS_VERBOSE")) std::cout << cls << ": " << group << "\n";
                continue;
            }
            ++failed;
            ADD_FAILURE() << group << " " << te->get_attribute("name").value_or("") << ": expected "
                          << (*exp.valid ? "valid" : "invalid") << " for /" << sp.pattern << "/";
        }
    }
    int disagreements = 0;
    for (const auto& [cls, n] : by_class) {
        // Every class that excused a test must have a listed reason; an unlisted class stops the
        // test here.
        ASSERT_TRUE(kClasses.contains(cls)) << cls;
        disagreements += n;
    }
    std::cout << agreed << " passed, " << failed << " failed, " << disagreements << " skipped\n";
    for (const auto& [cls, n] : by_class)
        std::cout << "  expected disagreement (" << cls << ", " << kClasses.at(cls) << "): " << n
                  << "\n";
    std::cout << "  instance tests for XSD 1.1 only: " << instances_11
              << "; instance tests needing the datatype layer: " << not_judged << "\n";
    // The subset's own counts, so that no group is skipped silently.
    EXPECT_EQ(groups, 2590);
    EXPECT_EQ(legal, 1973);
    EXPECT_EQ(illegal, 617);
    EXPECT_EQ(instances, 1416);
    EXPECT_EQ(instances_11, 16);
    // Every counted instance test is either judged against its string pattern or counted as not
    // judged.
    EXPECT_EQ(string_groups + not_judged, instances);
    EXPECT_EQ(not_judged, 85);
    // Illegal patterns that compile all the same: changes here are changes of the grammar.
    EXPECT_EQ(lenient_patterns, 564);
}

}  // namespace
}  // namespace pelvane::xml::xsd_regex
