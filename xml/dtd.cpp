// Document type declarations (internal subset checked, general entities kept) and the bounded
// expansion of entity references.
#include <fmt/format.h>

#include <algorithm>

#include "xml/parser_state.hpp"
#include "xml/utf8.hpp"

namespace pelvane::xml::detail {

namespace {

// Accepts ASCII letters and digits, space, CR, LF and the listed punctuation; tab and every code
// point at or above 0x80 are rejected. The c < 0x80 test comes before the narrowing cast, so a
// larger code point cannot be truncated into one of the listed bytes.
bool is_pubid_char(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c == ' ' || c == '\r' || c == '\n' ||
           (c < 0x80 && std::string_view("-'()+,./:=?;!*#@$_%").find(static_cast<char>(c)) !=
                            std::string_view::npos);
}

// Pads to at least four uppercase hex digits, so 0x7B becomes "U+007B", as in the public ID
// message the tests expect.
std::string code_point(char32_t c) {
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

// Returns the replacement for the five predefined entities and an empty view for any other name.
// Callers treat empty as "not predefined", which works because no replacement is empty.
std::string_view builtin_replacement(std::string_view name) {
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "apos") return "'";
    if (name == "quot") return "\"";
    return {};
}

}  // namespace

// Shared by every place that meets '%' inside a declaration; parameter entity references are
// accepted only between declarations.
void ParseState::reject_pe_in_markup_decl() const {
    fail_wf("Parameter entity reference not allowed within markup declaration in internal subset");
}

// Fails unless at least one whitespace character is present, then consumes the whole run so
// callers can go straight to the next token.
void ParseState::required_whitespace(const char* message) {
    if (!at_whitespace()) fail_wf(message);
    skip_whitespace();
}

// Takes any bytes up to the next matching quote without checking them, so the other quote kind may
// appear inside. A missing closing quote is reported as end of input, not as a syntax error.
void ParseState::parse_system_literal() {
    if (!next_is('"') && !next_is('\'')) fail_parse("Expected quote for system literal");
    char quote = src_[pos_++];
    std::size_t end = src_.find(quote, pos_);
    if (end == std::string_view::npos) fail_eof();
    pos_ = end + 1;
}

// Unlike the system literal, every character is checked. The closing quote is tested on the raw
// byte before decoding; since the apostrophe is itself a public ID character, it is allowed inside
// a double-quoted literal but ends a single-quoted one.
void ParseState::parse_pubid_literal() {
    if (!next_is('"') && !next_is('\'')) fail_parse("Expected quote for public ID literal");
    char quote = src_[pos_++];
    while (true) {
        if (at_end()) fail_eof();
        if (src_[pos_] == quote) {
            ++pos_;
            return;
        }
        char32_t c = peek_char();
        if (!is_pubid_char(c))
            fail_wf(fmt::format("Invalid character in public ID: {}", code_point(c)));
        advance_char();
    }
}

// The caller has already seen "SYSTEM" or "PUBLIC", so is_system false means PUBLIC. PUBLIC here
// needs both literals with whitespace between them, unlike the NOTATION form, where the system
// literal is optional.
void ParseState::parse_external_id_literals(bool is_system) {
    if (is_system) {
        expect("SYSTEM");
        required_whitespace("Expected whitespace after 'SYSTEM'");
        parse_system_literal();
        return;
    }
    expect("PUBLIC");
    required_whitespace("Expected whitespace after 'PUBLIC'");
    parse_pubid_literal();
    required_whitespace("Expected whitespace between public and system literal");
    parse_system_literal();
}

// Both the external ID and the internal subset are optional. The whole declaration from
// "<!DOCTYPE" through ">" is kept verbatim as the document's doctype text.
void ParseState::parse_doctype() {
    std::size_t start = pos_;
    expect("<!DOCTYPE");
    required_whitespace("Expected whitespace after '<!DOCTYPE'");
    parse_name();
    skip_whitespace();
    if (starts_with("SYSTEM") || starts_with("PUBLIC")) {
        // The prefix is tested again to choose the branch; when it is not SYSTEM, the enclosing
        // condition guarantees PUBLIC.
        parse_external_id_literals(starts_with("SYSTEM"));
        skip_whitespace();
    }
    if (next_is('[')) {
        ++pos_;
        // Returns with the ']' still unread, so the expect below consumes it.
        parse_internal_subset();
        expect("]");
        skip_whitespace();
    }
    expect(">");
    doc_.doctype_text_ = src_.substr(start, pos_ - start);
}

// Loops over declarations, comments, processing instructions and parameter entity references until
// a ']' is next, which it leaves for the caller. Running out of input inside the subset is an
// end-of-input error.
void ParseState::parse_internal_subset() {
    while (true) {
        skip_whitespace();
        if (at_end()) fail_eof();
        if (next_is(']')) return;
        if (starts_with("<!--")) {
            read_comment();
        } else if (starts_with("<?")) {
            expect("<?");
            std::string_view target = parse_name();
            // OR-ing 0x20 lowercases ASCII letters, so "XML", "Xml" and "xml" are all refused as a
            // target.
            if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                (target[2] | 0x20) == 'l')
                fail_wf("Processing instruction target must not be 'xml'");
            // The instruction's body is read up to "?>" and discarded; a target followed by
            // neither "?>" nor whitespace is an error.
            if (starts_with("?>")) {
                pos_ += 2;
            } else if (at_whitespace()) {
                skip_whitespace();
                read_until("?>");
            } else {
                fail_parse("Expected whitespace after PI target");
            }
        } else if (starts_with("<!ELEMENT")) {
            parse_element_decl();
        } else if (starts_with("<!ATTLIST")) {
            parse_attlist_decl();
        } else if (starts_with("<!ENTITY")) {
            parse_entity_decl();
        } else if (starts_with("<!NOTATION")) {
            parse_notation_decl();
        } else if (starts_with("<![")) {
            fail_wf("Conditional sections not allowed in internal subset");
        } else if (next_is('%')) {
            // A reference between declarations is checked for syntax and ignored, not expanded, so
            // "%p;<!ENTITY e 'v'>" still declares e.
            expect("%");
            parse_name();
            expect(";");
        } else {
            // Decodes one whole UTF-8 sequence so the message quotes the full character, not just
            // its first byte.
            std::size_t i = pos_;
            std::size_t start = i;
            utf8::decode(src_, i);
            fail_wf(fmt::format("Unexpected character '{}' in internal subset",
                                src_.substr(start, i - start)));
        }
    }
}

// Checks the content specification without storing it: EMPTY, ANY, a Mixed model starting with
// #PCDATA, or a children model handed to parse_children_group.
void ParseState::parse_element_decl() {
    expect("<!ELEMENT");
    required_whitespace("Expected whitespace after '<!ELEMENT'");
    parse_name();
    required_whitespace("Expected whitespace after element name in ELEMENT declaration");
    if (starts_with("EMPTY")) {
        pos_ += 5;
    } else if (starts_with("ANY")) {
        pos_ += 3;
    } else if (next_is('(')) {
        ++pos_;
        skip_whitespace();
        if (starts_with("#PCDATA")) {
            pos_ += 7;
            skip_whitespace();
            // "(#PCDATA)" may take an optional '*'. Once alternatives follow, the closing ')' must
            // carry a '*', so "(#PCDATA|a)" fails at its ')'.
            if (next_is(')')) {
                ++pos_;
                if (next_is('*')) ++pos_;
            } else {
                // Each alternative is '|' followed by a bare name, with no parameter entity,
                // nested group or occurrence indicator. After the name, the next round must see
                // ')' or '|'.
                while (true) {
                    skip_whitespace();
                    if (next_is(')')) {
                        ++pos_;
                        if (!next_is('*'))
                            fail_wf("Mixed content model with alternatives must end with ')*'");
                        ++pos_;
                        break;
                    }
                    expect("|");
                    skip_whitespace();
                    if (next_is('%')) reject_pe_in_markup_decl();
                    if (next_is('('))
                        fail_wf("Parenthesized group not allowed in Mixed content model");
                    parse_name();
                    skip_whitespace();
                    if (next_is('*') || next_is('+') || next_is('?'))
                        fail_wf(
                            "Occurrence indicator not allowed on elements in Mixed content model");
                }
            }
        } else {
            // The opening '(' and its whitespace are already consumed; depth 1 counts this
            // outermost group.
            parse_children_group(1);
        }
    } else if (next_is('%')) {
        reject_pe_in_markup_decl();
    } else {
        fail_wf("Expected content specification (EMPTY, ANY, or content model)");
    }
    skip_whitespace();
    expect(">");
}

// A group after its "(" and the whitespace behind it: particles with one kind of separator.
void ParseState::parse_children_group(std::size_t depth) {
    // A group may carry one occurrence indicator after its ')'; a particle's own indicator is read
    // in parse_cp.
    auto occurrence = [this] {
        if (next_is('?') || next_is('*') || next_is('+')) ++pos_;
    };
    parse_cp(depth);
    skip_whitespace();
    if (next_is(')')) {
        ++pos_;
        occurrence();
        return;
    }
    // The first separator fixes the kind for the whole group. In "(a,b|c)" the ',' sets sequence
    // mode, and the '|' is then rejected as mixing.
    if (!next_is(',') && !next_is('|')) fail_wf("Expected ',' or '|' or ')' in content model");
    const char sep = src_[pos_];
    const char other = sep == ',' ? '|' : ',';
    while (true) {
        skip_whitespace();
        if (next_is(')')) {
            ++pos_;
            occurrence();
            return;
        }
        if (next_is(sep)) {
            ++pos_;
            skip_whitespace();
            parse_cp(depth);
        } else if (next_is(other)) {
            fail_wf("Cannot mix ',' and '|' in content model group");
        } else {
            // The message names the group's own separator, so "(a,b>" reports "Expected ',' or
            // ')'".
            fail_wf(fmt::format("Expected '{}' or ')' in content model", sep));
        }
    }
}

// Reads one particle: a name with an optional indicator, or a nested group whose indicator
// parse_children_group reads after its ')'.
void ParseState::parse_cp(std::size_t depth) {
    if (next_is('%')) reject_pe_in_markup_decl();
    if (next_is('(')) {
        // Checked before the '(' is consumed. With the outer group at depth 1, a group at depth d
        // may open a child only while d is below kMaxContentModelNesting, so at most that many
        // levels exist, and ten thousand '(' stop long before the recursion grows that deep.
        if (depth >= kMaxContentModelNesting)
            fail_parse(fmt::format("Content model groups nested deeper than {} levels",
                                   kMaxContentModelNesting));
        ++pos_;
        skip_whitespace();
        // #PCDATA is legal only as the first token of the outermost group, which
        // parse_element_decl handles.
        if (starts_with("#PCDATA")) fail_wf("#PCDATA not allowed in nested content model group");
        parse_children_group(depth + 1);
        return;
    }
    parse_name();
    if (next_is('?') || next_is('*') || next_is('+')) ++pos_;
}

// Checks each attribute definition (name, type, default) until '>' without storing anything, so
// declared defaults are never applied to elements.
void ParseState::parse_attlist_decl() {
    expect("<!ATTLIST");
    required_whitespace("Expected whitespace after '<!ATTLIST'");
    parse_name();
    // Order matters because find_if takes the first keyword that starts the input, so each longer
    // keyword precedes its prefix. With "ID" ahead of "IDREFS", input "IDREFS" would match "ID"
    // and leave "REFS" to fail the whitespace check.
    static constexpr std::string_view kTypes[] = {"CDATA",    "IDREFS", "IDREF",    "ID",
                                                  "ENTITIES", "ENTITY", "NMTOKENS", "NMTOKEN"};
    while (true) {
        skip_whitespace();
        if (at_end()) fail_eof();
        if (next_is('>')) {
            ++pos_;
            return;
        }
        if (next_is('%')) reject_pe_in_markup_decl();
        parse_name();
        required_whitespace("Expected whitespace after attribute name");
        auto keyword = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [this](std::string_view t) { return starts_with(t); });
        if (keyword != std::end(kTypes)) {
            pos_ += keyword->size();
        } else if (starts_with("NOTATION")) {
            pos_ += 8;
            required_whitespace("Expected whitespace after 'NOTATION'");
            parse_enumeration();
        } else if (next_is('(')) {
            parse_enumeration();
        } else if (next_is('%')) {
            reject_pe_in_markup_decl();
        } else {
            fail_wf("Expected attribute type (CDATA, ID, IDREF, etc.)");
        }
        // Whitespace is required after every type, including after the ')' of an enumeration.
        required_whitespace("Expected whitespace after attribute type");
        if (starts_with("#REQUIRED")) {
            pos_ += 9;
        } else if (starts_with("#IMPLIED")) {
            pos_ += 8;
        } else if (starts_with("#FIXED")) {
            pos_ += 6;
            required_whitespace("Expected whitespace after '#FIXED'");
            parse_att_value_in_dtd();
        } else if (next_is('"') || next_is('\'')) {
            parse_att_value_in_dtd();
        } else {
            fail_wf("Expected default declaration (#REQUIRED, #IMPLIED, #FIXED, or default value)");
        }
    }
}

// Reads "(" Nmtoken ("|" Nmtoken)* ")"; an empty alternative such as "( | x)" fails inside
// parse_nmtoken.
void ParseState::parse_enumeration() {
    expect("(");
    skip_whitespace();
    parse_nmtoken();
    while (true) {
        skip_whitespace();
        if (next_is(')')) {
            ++pos_;
            return;
        }
        expect("|");
        skip_whitespace();
        parse_nmtoken();
    }
}

// Checks a default value without keeping it. References are parsed, resolved and charged to the
// document's budget, then the text they produced in sink is dropped.
void ParseState::parse_att_value_in_dtd() {
    if (!next_is('"') && !next_is('\'')) fail_parse("Expected quote character for attribute value");
    char quote = src_[pos_++];
    // Each reference gets a fresh cache, as if it were the first use of the entity.
    std::unordered_map<std::string_view, EntityContext::Expansion> saved;
    std::string sink;
    while (true) {
        if (at_end()) fail_eof();
        char c = src_[pos_];
        if (c == quote) {
            ++pos_;
            return;
        }
        if (c == '&') {
            // The document's cache is swapped out around each reference and swapped back after it,
            // so entries a default-value reference adds are never seen by references in content.
            saved.swap(entities_.cache);
            sink.clear();
            parse_reference(entities_, sink);
            saved.swap(entities_.cache);
            continue;
        }
        if (c == '<') fail_wf("'<' not allowed in attribute value");
        char32_t ch = peek_char();
        if (!is_xml_char(ch))
            fail_wf(fmt::format("Invalid XML character {} in DTD", code_point(ch)));
        advance_char();
    }
}

// Parameter entities and external entities are checked but never stored, so any "&name;" naming
// them later fails as unknown. Only internal general entities enter declarations.
void ParseState::parse_entity_decl() {
    expect("<!ENTITY");
    required_whitespace("Expected whitespace after '<!ENTITY'");
    bool parameter = false;
    if (next_is('%')) {
        ++pos_;
        required_whitespace("Expected whitespace after '%' in parameter entity declaration");
        parameter = true;
    }
    std::string_view name = parse_name();
    required_whitespace("Expected whitespace after entity name");
    if (next_is('"') || next_is('\'')) {
        char quote = src_[pos_++];
        std::string value;
        while (true) {
            if (at_end()) fail_eof();
            char c = src_[pos_];
            if (c == quote) {
                ++pos_;
                break;
            }
            // Character references are resolved at declaration time, using a context of their own
            // so they do not draw on the document's budget. This test must come before the plain
            // '&' case. For example, "&#65;&lt;" is stored as "A&lt;" and later expands to "A<".
            if (starts_with("&#")) {
                EntityContext own;
                own.budget = 1048576;
                parse_reference(own, value);
                continue;
            }
            // General entity references are only checked for syntax and kept verbatim as "&name;",
            // to be expanded when the entity is used.
            if (c == '&') {
                ++pos_;
                std::string_view ref = parse_name();
                expect(";");
                value += '&';
                value += ref;
                value += ';';
                continue;
            }
            if (c == '%') reject_pe_in_markup_decl();
            std::size_t start = pos_;
            char32_t ch = peek_char();
            if (!is_xml_char(ch))
                fail_wf(fmt::format("Invalid XML character {} in entity value", code_point(ch)));
            advance_char();
            // Copies the validated character's UTF-8 bytes unchanged.
            value.append(src_.substr(start, pos_ - start));
        }
        skip_whitespace();
        // try_emplace keeps the first declaration of a name and ignores later ones, so with 'one'
        // then 'two', "&e;" gives "one".
        if (!parameter) entities_.declarations.try_emplace(name, std::move(value));
    } else if (starts_with("SYSTEM") || starts_with("PUBLIC")) {
        parse_external_id_literals(starts_with("SYSTEM"));
        // Recorded before skipping, so a missing gap before NDATA can still be detected after
        // skip_whitespace has moved on.
        bool ws = at_whitespace();
        skip_whitespace();
        if (starts_with("NDATA")) {
            if (parameter) fail_wf("NDATA not allowed on parameter entity declarations");
            if (!ws) fail_wf("Expected whitespace before 'NDATA'");
            pos_ += 5;
            required_whitespace("Expected whitespace after 'NDATA'");
            parse_name();
            skip_whitespace();
        }
    } else if (next_is('%')) {
        reject_pe_in_markup_decl();
    } else {
        fail_wf("Expected entity value or external ID in ENTITY declaration");
    }
    skip_whitespace();
    expect(">");
}

// Unlike an external ID, the PUBLIC form here may end after the public literal; a system literal
// is read only if a quote follows.
void ParseState::parse_notation_decl() {
    expect("<!NOTATION");
    required_whitespace("Expected whitespace after '<!NOTATION'");
    parse_name();
    required_whitespace("Expected whitespace after notation name");
    if (starts_with("SYSTEM")) {
        pos_ += 6;
        required_whitespace("Expected whitespace after 'SYSTEM'");
        parse_system_literal();
    } else if (starts_with("PUBLIC")) {
        pos_ += 6;
        required_whitespace("Expected whitespace after 'PUBLIC'");
        parse_pubid_literal();
        skip_whitespace();
        if (next_is('"') || next_is('\'')) parse_system_literal();
    } else {
        fail_wf("Expected 'SYSTEM' or 'PUBLIC' in NOTATION declaration");
    }
    skip_whitespace();
    expect(">");
}

// Compares before subtracting, so the unsigned budget never wraps. The message reports what was
// left before the failing charge, and every error is placed at ref_end, the end of the reference
// in the document being expanded.
void ParseState::charge(EntityContext& entities, std::uint64_t n, std::size_t ref_end) const {
    if (n > entities.budget)
        fail_parse_at(ref_end, fmt::format("Entity expansion exceeds configured limit ({} bytes "
                                           "remaining)",
                                           entities.budget));
    entities.budget -= n;
}

void ParseState::charge_text(EntityContext& entities, std::string_view text,
                             std::size_t ref_end) const {
    // Fast path: the whole run fits and is charged at once.
    if (text.size() <= entities.budget) {
        entities.budget -= text.size();
        return;
    }
    // Character by character, so the message shows what was left before the failing character.
    for (std::size_t i = 0; i < text.size();) {
        // Advances by the length the lead byte announces, so a multi-byte character is one charge.
        // Trace: budget 10, with 1 spent on the reference, leaves 9 for the 12 bytes of
        // "abcdefghijkl"; nine bytes are charged and the tenth fails with "0 bytes remaining".
        std::size_t len = utf8::sequence_length(static_cast<unsigned char>(text[i]));
        charge(entities, len, ref_end);
        i += len;
    }
}

// Expands a general entity referenced from content. A cached entity costs one unit plus its
// recorded cost, and its text is appended without re-expanding. On a miss the value is expanded
// twice, each pass charging the budget: once with predefined entities resolved to produce the
// text, and once with them kept as references to build a wrapper document that a separate parser
// checks.
void ParseState::expand_declared_entity(std::string_view name, EntityContext& entities,
                                        std::string& out, std::size_t ref_end) {
    if (auto hit = entities.cache.find(name); hit != entities.cache.end()) {
        // One unit for the reference itself, so empty entities are not free.
        charge(entities, 1 + hit->second.cost, ref_end);
        out += hit->second.text;
        return;
    }
    auto decl = entities.declarations.find(name);
    if (decl == entities.declarations.end())
        fail_wf_at(ref_end, fmt::format("Unknown entity reference: &{};", name));
    // The cost recorded below is the budget drop during the first pass only. It excludes this unit
    // and the raw pass.
    charge(entities, 1, ref_end);
    std::vector<std::string_view> stack{name};
    EntityContext::Expansion first;
    std::uint64_t before = entities.budget;
    expand_value(decl->second, true, entities, stack, first.text, ref_end);
    first.cost = before - entities.budget;
    // The raw pass starts from the same one-entry stack, so cycle detection still sees the entity
    // itself.
    stack.assign(1, name);
    // Predefined references stay unexpanded here, so "&lt;" in a value cannot turn into markup and
    // fail the check. An unbalanced "<b>" does fail it.
    std::string raw = "<__entity_wrapper__>";
    expand_value(decl->second, false, entities, stack, raw, ref_end);
    raw += "</__entity_wrapper__>";
    // The check runs with its own options, not the caller's: its own budget, a depth limit of 128
    // and namespace processing off. Any failure maps to one message placed at the reference.
    ParserOptions inner;
    inner.entity_expansion_budget = 1048576;
    inner.max_depth = 128;
    inner.namespace_processing = false;
    if (!Parser::parse(inner, std::make_shared<const std::string>(std::move(raw))))
        fail_wf_at(ref_end, "Entity replacement text is not well-formed content");
    // The resolved text is appended; the tests show a value "<b>x</b>" coming out as those
    // characters in the text content.
    out += first.text;
    // Cached only after the check has passed, so a failing entity is never reused.
    entities.cache.emplace(name, std::move(first));
}

// Copies value into out, charging every produced byte, and recurses into each declared entity it
// references. stack holds the names being expanded, for cycle detection. expand_builtins chooses
// between resolving predefined references and keeping them, and each mode has its own memo so the
// two passes never share text.
void ParseState::expand_value(std::string_view value, bool expand_builtins, EntityContext& entities,
                              std::vector<std::string_view>& stack, std::string& out,
                              std::size_t ref_end) {
    // Precomputed so that "is there a later ';' / ']]>'" costs nothing per byte.
    const std::size_t last_semi = value.rfind(';');
    const std::size_t last_cdata_end = value.rfind("]]>");
    // Memo entries hold text and cost. A repeat reference charges the stored cost again, so the
    // budget falls as if the entity were re-expanded while the work is done once; the nine-level
    // expansion test relies on this to fail quickly.
    auto& memo = expand_builtins ? entities.memo_expanded : entities.memo_raw;
    const std::size_t n = value.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && value[j] != '&' && value[j] != '<') ++j;
        if (j > i) {
            charge_text(entities, value.substr(i, j - i), ref_end);
            out.append(value.substr(i, j - i));
            i = j;
            continue;
        }
        if (value[i] == '<') {
            // A CDATA section is copied whole, so any '&' inside it is not read as a reference. It
            // needs a "]]>" starting at i + 9 or later, which also guarantees the find below
            // succeeds; otherwise the '<' is copied alone.
            if (value.compare(i, 9, "<![CDATA[") == 0 && last_cdata_end != std::string_view::npos &&
                last_cdata_end >= i + 9) {
                std::size_t end = value.find("]]>", i + 9) + 3;
                charge(entities, end - i, ref_end);
                out.append(value.substr(i, end - i));
                i = end;
            } else {
                charge(entities, 1, ref_end);
                out += '<';
                ++i;
            }
            continue;
        }
        // With no ';' at or after i, the '&' cannot start a reference and is copied as a single
        // byte; in "a&b" it goes out unchanged.
        if (last_semi == std::string_view::npos || last_semi < i) {
            charge(entities, 1, ref_end);
            out += '&';
            ++i;
            continue;
        }
        // Always found, since last_semi is at or after i.
        const std::size_t semi = value.find(';', i);
        const std::string_view ref = value.substr(i, semi + 1 - i);
        i = semi + 1;
        // Character references are copied as written and charged by their length.
        if (ref[1] == '#') {
            charge(entities, ref.size(), ref_end);
            out.append(ref);
            continue;
        }
        const std::string_view name = ref.substr(1, ref.size() - 2);
        if (std::string_view builtin = builtin_replacement(name); !builtin.empty()) {
            // In expanded mode "&lt;" yields "<" and costs 1; in raw mode the reference text
            // itself is kept and costs 4.
            const std::string_view produced = expand_builtins ? builtin : ref;
            charge(entities, produced.size(), ref_end);
            out.append(produced);
            continue;
        }
        // For "a" = "&b;" and "b" = "&a;", expanding a pushes b, and b's "&a;" then finds a still
        // on the stack.
        if (std::find(stack.begin(), stack.end(), name) != stack.end())
            fail_wf_at(ref_end, fmt::format("Circular entity reference: &{};", name));
        auto decl = entities.declarations.find(name);
        if (decl == entities.declarations.end())
            fail_wf_at(ref_end, fmt::format("Unknown entity reference: &{};", name));
        // One unit per reference, so entities with empty values still cost something; without it
        // the empty-leaf expansion test would run for free.
        charge(entities, 1, ref_end);
        if (auto hit = memo.find(name); hit != memo.end()) {
            charge(entities, hit->second.cost, ref_end);
            out += hit->second.text;
            continue;
        }
        // Checked only on a memo miss, since a hit does not recurse; the 101-entity chain test
        // stops here at 64.
        if (stack.size() >= kMaxEntityNesting)
            fail_parse_at(ref_end, fmt::format("Entity references nested deeper than {} levels",
                                               kMaxEntityNesting));
        stack.push_back(name);
        EntityContext::Expansion inner;
        const std::uint64_t before = entities.budget;
        expand_value(decl->second, expand_builtins, entities, stack, inner.text, ref_end);
        // The cost includes every charge made while expanding nested references.
        inner.cost = before - entities.budget;
        stack.pop_back();
        out += inner.text;
        memo.emplace(name, std::move(inner));
    }
}

}  // namespace pelvane::xml::detail
