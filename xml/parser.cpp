// XML parser core: prolog, elements (an explicit stack, no recursion), text, references.
#include "xml/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <unordered_set>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "xml/parser_state.hpp"
#include "xml/simd.hpp"
#include "xml/utf8.hpp"

namespace pelvane::xml {

namespace detail {

namespace {

// Offsets are stored as uint32_t, including end_offset = src_.size() on the document node, so this
// limit keeps every offset representable.
constexpr std::uint32_t kMaxSource = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::size_t kMaxMarkup = std::size_t{1} << 29;  // the width of Node::payload

// ASCII name start characters; the rest of a name is scanned by simd::scan_ascii_name.
constexpr std::array<bool, 128> kAsciiNameStart = [] {
    // Table lookup for the first byte of an ASCII name, built at compile time from
    // is_name_start_char.
    std::array<bool, 128> t{};
    for (int c = 0; c < 128; ++c) t[c] = is_name_start_char(static_cast<char32_t>(c));
    return t;
}();

// Reserves room for `want` entries, settling for less when the address space is short.
template <class T>
void reserve_up_to(std::vector<T>& v, std::size_t want) {
    // If the full reservation throws bad_alloc, a sixteenth of it is tried instead. Later growth
    // then goes through grow_list or ordinary vector growth.
    try {
        v.reserve(want);
    } catch (const std::bad_alloc&) {
        v.reserve(want / 16);
    }
}

// Large arenas are filled front to back once; huge pages spare a fault per 4 KiB page.
template <class T>
void advise_large(const std::vector<T>& v) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Rounds the buffer start up and its end down to 2 MiB boundaries, so only whole aligned huge
    // pages inside the capacity are advised. A buffer shorter than one aligned 2 MiB span gives
    // last <= first, and nothing is advised.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t end = begin + v.capacity() * sizeof(T);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = end & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)v;
#endif
}

// XML whitespace only: space, tab, LF, CR. Other ASCII control bytes are not skipped.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// At least four uppercase hex digits, e.g. 0x41 gives "U+0041", 0x1F600 gives "U+1F600".
std::string code_point(char32_t c) {
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}

// OR-ing with 0x20 folds ASCII uppercase to lowercase, so "XML", "Xml" and "xml" all match. Longer
// targets such as "xml-stylesheet" do not match.
bool equals_xml_ignoring_case(std::string_view s) {
    return s.size() == 3 && (s[0] | 0x20) == 'x' && (s[1] | 0x20) == 'm' && (s[2] | 0x20) == 'l';
}

// Unsigned 32-bit number with an optional leading '+', as the character reference reader wants.
std::optional<std::uint32_t> parse_u32(std::string_view s, int radix) {
    // std::from_chars accepts no '+', so it is stripped here. An empty string, a '-', trailing
    // bytes or a value above UINT32_MAX all give nullopt. For example, "&#x;" has empty digits and
    // fails.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, radix);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// src_ views the string whose shared pointer the Document keeps, so every view taken from the
// source stays valid inside the returned Document.
ParseState::ParseState(const ParserOptions& options, std::shared_ptr<const std::string> text)
    : options_(options), src_(*text), doc_(std::move(text)), ns_(options.namespace_processing) {
    entities_.budget = options.entity_expansion_budget;
}

// Returns 0 at the end of input. Decoding needs no checks because run rejects invalid UTF-8 before
// any parsing.
char32_t ParseState::peek_char() const {
    if (at_end()) return 0;
    std::size_t i = pos_;
    return utf8::decode(src_, i);
}

void ParseState::advance_char() {
    // Steps by the lead byte's sequence length. This relies on run having validated the UTF-8
    // first.
    if (!at_end()) pos_ += utf8::sequence_length(static_cast<unsigned char>(src_[pos_]));
}

void ParseState::skip_whitespace() {
    while (pos_ < src_.size() && is_space(src_[pos_])) ++pos_;
}

bool ParseState::at_whitespace() const {
    return pos_ < src_.size() && is_space(src_[pos_]);
}

// Throws a parse error and leaves pos_ unchanged when the text does not match.
void ParseState::expect(std::string_view s) {
    if (!starts_with(s)) fail_parse(fmt::format("Expected '{}'", s));
    pos_ += s.size();
}

// Returns the text before the delimiter and moves past the delimiter. A missing delimiter is a
// parse error, not an end-of-input error.
std::string_view ParseState::read_until(std::string_view delimiter) {
    std::size_t at = src_.find(delimiter, pos_);
    if (at == std::string_view::npos) fail_parse(fmt::format("Expected '{}'", delimiter));
    std::string_view out = src_.substr(pos_, at - pos_);
    pos_ = at + delimiter.size();
    return out;
}

// Checks the first character with the ASCII table or a full decode, then alternates a fast ASCII
// scan with a decode of each non-ASCII character. It stops at the first character that is not a
// name character.
std::string_view ParseState::parse_name() {
    std::size_t start = pos_;
    std::size_t n = src_.size();
    if (pos_ >= n) fail_parse("Expected XML name");
    auto b = static_cast<unsigned char>(src_[pos_]);
    if (b < 0x80) {
        if (!kAsciiNameStart[b]) fail_parse("Expected XML name");
        ++pos_;
    } else {
        std::size_t i = pos_;
        if (!is_name_start_char(utf8::decode(src_, i))) fail_parse("Expected XML name");
        pos_ = i;
    }
    // scan_ascii_name stops at a non-name ASCII byte or at a non-ASCII byte. Only the non-ASCII
    // case is decoded and may continue the name.
    while (pos_ < n) {
        pos_ = simd::scan_ascii_name(src_, pos_);
        if (pos_ >= n) break;
        if (static_cast<unsigned char>(src_[pos_]) < 0x80) break;
        std::size_t i = pos_;
        if (!is_name_char(utf8::decode(src_, i))) break;
        pos_ = i;
    }
    return src_.substr(start, pos_ - start);
}

// Like parse_name, but any name character may start the token; an empty token is an error.
std::string_view ParseState::parse_nmtoken() {
    std::size_t start = pos_;
    while (pos_ < src_.size()) {
        std::size_t i = pos_;
        if (!is_name_char(utf8::decode(src_, i))) break;
        pos_ = i;
    }
    if (pos_ == start) fail_parse("Expected Nmtoken");
    return src_.substr(start, pos_ - start);
}

std::size_t ParseState::line_at(std::size_t offset) const {
    offset = std::min(offset, src_.size());
    return 1 + static_cast<std::size_t>(std::count(src_.begin(), src_.begin() + offset, '\n'));
}

// Column is the byte distance from the last LF before the offset. For "ab\ncd", offset 4 finds the
// LF at 2 and gives column 2; offset 2 (the LF itself) finds none and gives column 3.
std::size_t ParseState::column_at(std::size_t offset) const {
    offset = std::min(offset, src_.size());
    std::size_t lf = src_.rfind('\n', offset == 0 ? 0 : offset - 1);
    if (offset == 0 || lf == std::string_view::npos) return offset + 1;
    return offset - lf;
}

// Every failure throws Failure, which Parser::parse turns into the error result. The fail_ helpers
// therefore never return.
void ParseState::fail_wf_at(std::size_t offset, std::string message) const {
    throw Failure{
        XmlError::well_formedness(std::move(message), line_at(offset), column_at(offset))};
}

void ParseState::fail_parse_at(std::size_t offset, std::string message) const {
    throw Failure{XmlError::parse(std::move(message), line_at(offset), column_at(offset))};
}

void ParseState::fail_ns(std::string message) const {
    throw Failure{XmlError::namespace_error(std::move(message), line_at(pos_), column_at(pos_))};
}

// Printable ASCII is accepted without decoding. Everything else, including tab, LF and CR, is
// checked with is_xml_char. Any error is reported at error_offset, not at the bad character.
void ParseState::check_chars(std::string_view text, std::size_t error_offset,
                             std::string_view suffix) const {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        char32_t c = utf8::decode(text, i);
        if (!is_xml_char(c))
            fail_wf_at(error_offset,
                       fmt::format("Invalid XML character {}{}", code_point(c), suffix));
    }
}

// Appends the reference's replacement to out and leaves pos_ after the ';'.
void ParseState::parse_reference(EntityContext& entities, std::string& out) {
    expect("&");
    if (next_is('#')) {
        ++pos_;
        bool hex = next_is('x');
        if (hex) ++pos_;
        // A character reference with no ';' anywhere later counts as unexpected end of input.
        std::size_t semi = simd::find_byte(src_, pos_, ';');
        if (semi >= src_.size()) fail_eof();
        std::string_view digits = src_.substr(pos_, semi - pos_);
        pos_ = semi + 1;
        auto value = parse_u32(digits, hex ? 16 : 10);
        if (!value)
            fail_parse(
                fmt::format("Invalid {} character reference: {}", hex ? "hex" : "decimal", digits));
        char32_t c = *value;
        // Surrogates and values above U+10FFFF are parse errors. Other values outside the XML Char
        // set, such as &#0;, are well-formedness errors.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            fail_parse(fmt::format("Invalid character reference: {}", code_point(c)));
        if (!is_xml_char(c))
            fail_wf(
                fmt::format("Character reference {} is not a valid XML character", code_point(c)));
        utf8::append(out, c);
        return;
    }
    // The five predefined entities are expanded inline. Any other name goes to
    // expand_declared_entity along with the caller's entity context.
    std::string_view name = parse_name();
    expect(";");
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "apos")
        out += '\'';
    else if (name == "quot")
        out += '"';
    else
        expand_declared_entity(name, entities, out, pos_);
}

// raw_begin and raw_end bracket the raw text between the quotes in the source. The result is a
// view into the source, or into document-owned storage when references had to be expanded.
std::string_view ParseState::parse_quoted_value(EntityContext& entities, std::uint32_t& raw_begin,
                                                std::uint32_t& raw_end) {
    if (!next_is('"') && !next_is('\'')) fail_parse("Expected quote character");
    char quote = src_[pos_++];
    raw_begin = static_cast<std::uint32_t>(pos_);
    bool unusual = false;
    std::size_t stop = simd::scan_attribute(src_, pos_, quote, unusual);
    if (stop >= src_.size()) fail_eof();
    // Fast path: the scan reached the closing quote with nothing to expand, so the value is the
    // source slice itself and nothing is copied.
    if (src_[stop] == quote) {
        std::string_view value = src_.substr(pos_, stop - pos_);
        if (unusual) check_chars(value, pos_, "");
        pos_ = stop + 1;
        raw_end = static_cast<std::uint32_t>(stop);
        return value;
    }
    // Slow path: rescans from the value start, appending plain runs to scratch_ and expanding each
    // reference. doc_.own copies the result so that scratch_ can be reused.
    std::string& buf = scratch_;
    buf.clear();
    while (true) {
        unusual = false;
        std::size_t run_start = pos_;
        stop = simd::scan_attribute(src_, pos_, quote, unusual);
        if (stop >= src_.size()) fail_eof();
        std::string_view run = src_.substr(run_start, stop - run_start);
        if (unusual) check_chars(run, run_start, "");
        buf.append(run);
        pos_ = stop;
        char c = src_[pos_];
        if (c == quote) break;
        // Any stop other than the quote or '<' is handed to parse_reference, which expects '&'.
        if (c == '<') fail_wf("'<' not allowed in attribute values");
        parse_reference(entities, buf);
    }
    raw_end = static_cast<std::uint32_t>(pos_);
    ++pos_;
    return doc_.own(buf);
}

std::string_view ParseState::read_comment() {
    expect("<!--");
    std::string_view text = read_until("-->");
    // The "--" check covers the closing text too: for "<!-- a --->" the text is " a -" and fails
    // the trailing '-' check.
    if (text.find("--") != std::string_view::npos) fail_wf("Comments must not contain '--'");
    if (text.ends_with('-')) fail_wf("Comments must not end with '-'");
    check_chars(text, pos_, " in comment");
    return text;
}

// The node keeps only its start and end offsets (from "<!--" to just after "-->"), and the read
// text is discarded.
NodeId ParseState::parse_comment() {
    std::size_t start = pos_;
    read_comment();  // the node's offsets give its text back
    NodeId id = doc_.alloc_node(NodeKind::Comment, start);
    Node& n = doc_.nodes_[id];
    n.end_offset = static_cast<std::uint32_t>(pos_);
    return id;
}

NodeId ParseState::parse_pi() {
    std::size_t start = pos_;
    expect("<?");
    std::string_view target = parse_name();
    // A target of "xml" in any case is rejected. This includes "<?xml?>" and "<?xml" followed by a
    // non-space byte, since run parses only "<?xml" plus whitespace as the declaration.
    if (equals_xml_ignoring_case(target))
        fail_wf("Processing instruction target must not be 'xml'");
    std::optional<std::string_view> data;
    // After the target there is either "?>" at once (no data, data stays nullopt) or whitespace
    // and then data up to "?>". Anything else is an error.
    if (starts_with("?>")) {
        pos_ += 2;
    } else if (at_whitespace()) {
        skip_whitespace();
        data = read_until("?>");
        check_chars(*data, pos_, " in processing instruction");
    } else {
        fail_parse("Expected whitespace after PI target");
    }
    NodeId id = doc_.alloc_node(NodeKind::ProcessingInstruction, start);
    Node& n = doc_.nodes_[id];
    // The payload is the index of the target/data pair in processing_instructions_.
    n.payload = static_cast<std::uint32_t>(doc_.processing_instructions_.size());
    doc_.processing_instructions_.push_back({target, data});
    n.end_offset = static_cast<std::uint32_t>(pos_);
    return id;
}

void ParseState::parse_xml_declaration() {
    // Values of the declaration may use character references and the predefined entities only.
    EntityContext own;
    // A fresh context with its own budget, separate from entities_, so the declaration neither
    // uses nor changes the document's entity state. b and e receive the raw offsets and are not
    // used.
    own.budget = 1048576;
    std::uint32_t b = 0, e = 0;
    XmlDeclaration decl;
    // run enters here only when "<?xml" is followed by whitespace, so skipping five bytes is
    // exact.
    pos_ += 5;  // "<?xml"
    skip_whitespace();
    expect("version");
    skip_whitespace();
    expect("=");
    skip_whitespace();
    decl.version = parse_quoted_value(own, b, e);
    if (decl.version != "1.0" && decl.version != "1.1")
        fail_wf(fmt::format("Invalid XML version: '{}'", decl.version));
    // ws records whether whitespace came before the next pseudo-attribute. Encoding and standalone
    // each require it, so version="1.0"encoding=... is rejected.
    bool ws = at_whitespace();
    skip_whitespace();
    if (starts_with("encoding")) {
        if (!ws) fail_parse("Expected whitespace before 'encoding'");
        expect("encoding");
        skip_whitespace();
        expect("=");
        skip_whitespace();
        std::string_view enc = parse_quoted_value(own, b, e);
        auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // A letter followed by letters, digits, '.', '_' or '-'. For example, "UTF-8" passes and
        // "8bit" fails.
        bool ok =
            !enc.empty() && alpha(enc[0]) && std::all_of(enc.begin() + 1, enc.end(), [&](char c) {
                return alpha(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            });
        if (!ok) fail_wf(fmt::format("Invalid encoding name: '{}'", enc));
        decl.encoding = enc;
        ws = at_whitespace();
        skip_whitespace();
    }
    if (starts_with("standalone")) {
        if (!ws) fail_parse("Expected whitespace before 'standalone'");
        expect("standalone");
        skip_whitespace();
        expect("=");
        skip_whitespace();
        std::string_view sa = parse_quoted_value(own, b, e);
        if (sa != "yes" && sa != "no")
            fail_wf(fmt::format("Invalid standalone value: '{}' (must be 'yes' or 'no')", sa));
        decl.standalone = sa == "yes";
    }
    skip_whitespace();
    expect("?>");
    doc_.xml_declaration_ = decl;
}

// Comments and processing instructions become children of the document node 0, in source order.
// Parsing returns at the first construct of any other kind, leaving it for run.
void ParseState::parse_prolog() {
    while (true) {
        skip_whitespace();
        if (at_end()) return;
        if (starts_with("<!--")) {
            doc_.append_child_unchecked(0, parse_comment());
        } else if (starts_with("<?")) {
            doc_.append_child_unchecked(0, parse_pi());
        } else if (starts_with("<!DOCTYPE")) {
            parse_doctype();
        } else {
            return;
        }
    }
}

Document ParseState::run() {
    // Checked before anything else, so every offset later cast to uint32_t fits.
    if (src_.size() > kMaxSource)
        throw Failure{XmlError::parse(
            fmt::format("Input text exceeds the maximum size of {} bytes", kMaxSource), 0, 0)};
    // A whole-input UTF-8 check up front lets every later decode and advance_char skip its own
    // validation.
    if (std::size_t bad = utf8::find_invalid(src_); bad != std::string_view::npos)
        fail_wf_at(
            bad, fmt::format("Invalid UTF-8 byte 0x{:02X}", static_cast<unsigned char>(src_[bad])));
    // Reserve from upper bounds counted in one pass; untouched capacity costs address space only.
    const simd::MarkupCounts counts = simd::count_markup(src_);
    if (counts.lt >= kMaxMarkup)
        throw Failure{XmlError::parse(
            fmt::format("Input text holds more than {} markup items", kMaxMarkup - 1), 0, 0)};
    // Each '<' that is not an end tag makes at most one element, comment, PI or CDATA node. At
    // most one text node comes before each '<', plus the document node. For "<a><b/></a>", lt = 3
    // and end_tags = 1 give 2*3 - 1 + 1 = 6.
    reserve_up_to(doc_.nodes_, 2 * counts.lt - counts.end_tags + 1);
    reserve_up_to(doc_.elements_, counts.lt - counts.end_tags);
    // An attribute or namespace declaration takes an '=' and at least five bytes (` a=""`).
    const std::size_t max_attributes = std::min(counts.equals, src_.size() / 5);
    reserve_up_to(doc_.attributes_, max_attributes);
    reserve_up_to(doc_.namespace_declarations_, max_attributes);
    advise_large(doc_.nodes_);
    advise_large(doc_.elements_);
    advise_large(doc_.attributes_);
    // The three-byte prefix is skipped before the declaration test, so a declaration right after
    // it is still recognised.
    if (starts_with("\xEF\xBB\xBF")) pos_ = 3;
    if (starts_with("<?xml") && pos_ + 5 < src_.size() && is_space(src_[pos_ + 5]))
        parse_xml_declaration();
    parse_prolog();
    while (!at_end()) {
        skip_whitespace();
        if (at_end()) break;
        if (starts_with("<!--")) {
            doc_.append_child_unchecked(0, parse_comment());
        } else if (starts_with("<?")) {
            doc_.append_child_unchecked(0, parse_pi());
        } else if (next_is('<')) {
            // Comments and PIs may follow the root, but a second '<' start is rejected. With
            // stop_after_root_element, whatever follows the root is not read at all.
            if (root_seen_) fail_wf("Only one root element is allowed");
            parse_element_tree();
            root_seen_ = true;
            if (options_.stop_after_root_element) break;
        } else {
            fail_wf("Content found outside of root element");
        }
    }
    if (!root_seen_)
        throw Failure{XmlError::well_formedness("Document must have a root element", 0, 0)};
    // The document node spans the whole input, even when parsing stopped after the root.
    doc_.nodes_[0].end_offset = static_cast<std::uint32_t>(src_.size());
    return std::move(doc_);
}

// Elements hold spans into the attribute and declaration lists, so growing a list moves its
// entries and then points every element made so far at the new storage. Only the full list
// grows: the other keeps its storage and its spans.
namespace {
// The new capacity is at least 16 and otherwise doubles, e.g. 0 becomes 16 and 10 becomes 20. The
// old base is returned so callers can turn each span's pointer into an offset.
template <class T>
const T* grow_list(std::vector<T>& list) {
    std::vector<T> bigger;
    bigger.reserve(std::max<std::size_t>(16, 2 * list.capacity()));
    bigger.insert(bigger.end(), list.begin(), list.end());
    const T* old_base = list.data();
    list.swap(bigger);
    return old_base;
}
}  // namespace

// Called only when the list is full, so the following push_back never reallocates by itself and
// leaves element spans pointing at freed storage. Each span keeps its offset and length.
void ParseState::grow_attributes() {
    const Attribute* old_base = grow_list(doc_.attributes_);
    for (Element& e : doc_.elements_)
        e.attributes = std::span<const Attribute>(
            doc_.attributes_.data() + (e.attributes.data() - old_base), e.attributes.size());
}

void ParseState::grow_namespace_declarations() {
    const NamespaceDeclaration* old_base = grow_list(doc_.namespace_declarations_);
    for (Element& e : doc_.elements_)
        e.namespace_declarations = std::span<const NamespaceDeclaration>(
            doc_.namespace_declarations_.data() + (e.namespace_declarations.data() - old_base),
            e.namespace_declarations.size());
}

void ParseState::parse_start_tag(std::size_t lt, std::size_t depth) {
    // The depth is checked before anything is read, and the error is reported at the '<'.
    if (depth >= options_.max_depth)
        fail_parse_at(
            lt, fmt::format("Element nesting exceeds maximum depth of {}", options_.max_depth));
    expect("<");
    std::string_view raw_name = parse_name();
    // Attributes and declarations of this tag are appended to the shared lists; the begin indices
    // mark where this element's span will start.
    const auto attr_begin = static_cast<std::uint32_t>(doc_.attributes_.size());
    const auto decl_begin = static_cast<std::uint32_t>(doc_.namespace_declarations_.size());
    // Duplicate checks scan short lists and switch to hashing for elements with many attributes.
    std::unordered_set<std::string_view> seen;
    std::unordered_set<std::string_view> seen_prefixes;
    while (true) {
        skip_whitespace();
        if (at_end()) fail_eof();
        char c = src_[pos_];
        if (c == '/' || c == '>') break;
        auto name_offset = static_cast<std::uint32_t>(pos_);
        std::string_view name = parse_name();
        skip_whitespace();
        expect("=");
        skip_whitespace();
        std::uint32_t vb = 0, ve = 0;
        std::string_view value = parse_quoted_value(entities_, vb, ve);
        auto duplicate = [&] { fail_wf(fmt::format("Duplicate attribute: {}", name)); };
        // Namespace declarations are split off and their prefixes checked whether or not namespace
        // processing is on; only resolution depends on ns_.
        if (name == "xmlns" || name.starts_with("xmlns:")) {
            std::string_view prefix = name == "xmlns" ? std::string_view() : name.substr(6);
            if (name != "xmlns") {
                if (prefix == "xmlns") fail_ns("The prefix 'xmlns' must not be declared");
                if (prefix == "xml" && value != kXmlNamespace)
                    fail_ns("The prefix 'xml' must not be bound to any other namespace");
            }
            std::size_t count = doc_.namespace_declarations_.size() - decl_begin;
            // Duplicates are compared by raw name, since local_name still holds the full qualified
            // name here. With 16 entries already present, the set is filled from the list once and
            // then used for every later entry.
            if (count < 16) {
                for (std::size_t i = decl_begin; i < doc_.namespace_declarations_.size(); ++i)
                    if (doc_.namespace_declarations_[i].prefix == prefix) duplicate();
            } else {
                if (seen_prefixes.empty())
                    for (std::size_t i = decl_begin; i < doc_.namespace_declarations_.size(); ++i)
                        seen_prefixes.insert(doc_.namespace_declarations_[i].prefix);
                if (!seen_prefixes.insert(prefix).second) duplicate();
            }
            if (doc_.namespace_declarations_.size() == doc_.namespace_declarations_.capacity())
                grow_namespace_declarations();
            doc_.namespace_declarations_.push_back({prefix, value});
        } else {
            std::size_t count = doc_.attributes_.size() - attr_begin;
            if (count < 16) {
                for (std::size_t i = attr_begin; i < doc_.attributes_.size(); ++i)
                    if (doc_.attributes_[i].name.local_name == name) duplicate();
            } else {
                if (seen.empty())
                    for (std::size_t i = attr_begin; i < doc_.attributes_.size(); ++i)
                        seen.insert(doc_.attributes_[i].name.local_name);
                if (!seen.insert(name).second) duplicate();
            }
            if (doc_.attributes_.size() == doc_.attributes_.capacity()) grow_attributes();
            Attribute& a = doc_.attributes_.emplace_back();
            a.name.local_name = name;
            a.value = value;
            a.name_offset = name_offset;
            a.value_offset = vb;
            a.value_end = ve;
        }
        // Whitespace must separate attributes, so a="1"b="2" fails here.
        if (!at_end() && !at_whitespace() && src_[pos_] != '/' && src_[pos_] != '>')
            fail_wf("Expected whitespace between attributes");
    }
    const auto attr_count = static_cast<std::uint32_t>(doc_.attributes_.size() - attr_begin);
    const auto decl_count =
        static_cast<std::uint32_t>(doc_.namespace_declarations_.size() - decl_begin);

    QName qname{raw_name, std::nullopt, std::nullopt};
    if (ns_) {
        // The element's scope is pushed before its own name is resolved, so a tag may use a prefix
        // it declares itself.
        resolver_.push_scope();
        for (std::size_t i = decl_begin; i < decl_begin + decl_count; ++i)
            resolver_.declare(doc_.namespace_declarations_[i].prefix,
                              doc_.namespace_declarations_[i].uri);
        // Resolves a prefixed name in place and reports whether it had a prefix. An undeclared
        // prefix is a namespace error.
        auto resolve = [&](std::string_view name, QName& q) {
            auto [prefix, local] = split_qname(name);
            if (!prefix) return false;
            auto uri = resolver_.resolve(*prefix);
            if (!uri) fail_ns(fmt::format("Undeclared namespace prefix: {}", *prefix));
            q.namespace_uri = uri;
            q.prefix = prefix;
            q.local_name = local;
            return true;
        };
        // Only an unprefixed element name takes the default namespace. Unprefixed attributes keep
        // no namespace, because their QName is left untouched.
        if (!resolve(raw_name, qname)) qname.namespace_uri = resolver_.resolve_default();
        for (std::size_t i = attr_begin; i < attr_begin + attr_count; ++i) {
            QName& q = doc_.attributes_[i].name;
            resolve(q.local_name, q);
        }
    }

    NodeId id = doc_.alloc_node(NodeKind::Element, lt);
    // The node's payload is its index in elements_. The spans point into the current list storage,
    // which grow_attributes and grow_namespace_declarations rebase if it moves.
    doc_.nodes_[id].payload = static_cast<std::uint32_t>(doc_.elements_.size());
    Element& el = doc_.elements_.emplace_back();
    el.name = qname;
    el.attributes = std::span<const Attribute>(doc_.attributes_.data() + attr_begin, attr_count);
    el.namespace_declarations = std::span<const NamespaceDeclaration>(
        doc_.namespace_declarations_.data() + decl_begin, decl_count);
    NodeId parent = stack_.empty() ? NodeId{0} : stack_.back().node;
    doc_.append_child_unchecked(parent, id);

    // An empty-element tag closes at once: its content and end offsets both sit after "/>", and
    // its namespace scope is popped right away.
    if (next_is('/')) {
        expect("/>");
        el.empty_element_tag = true;
        el.content_offset = static_cast<std::uint32_t>(pos_);
        doc_.nodes_[id].end_offset = static_cast<std::uint32_t>(pos_);
        if (ns_) resolver_.pop_scope();
        return;
    }
    expect(">");
    el.content_offset = static_cast<std::uint32_t>(pos_);
    // The frame keeps the raw name for end-tag matching and the content offset for rebuilt text
    // nodes.
    stack_.push_back({id, raw_name, el.content_offset});
}

// Borrowed text ends at lt and is a plain source range. Owned text has been rebuilt in owned_
// because of a reference or a CR. Empty pieces make no node.
void ParseState::flush_text(NodeId parent, std::uint32_t content_offset, std::size_t lt) {
    if (pending_ == Pending::Empty) return;
    const bool borrowed = pending_ == Pending::Borrowed;
    pending_ = Pending::Empty;
    if (borrowed ? lt == pending_start_ : owned_.empty()) return;
    // A borrowed node starts at pending_start_; an owned node starts at the parent's content
    // offset.
    NodeId id = doc_.alloc_node(NodeKind::Text, borrowed ? pending_start_ : content_offset);
    Node& n = doc_.nodes_[id];
    if (!borrowed) {
        // The payload is the count of rebuilt texts after the push, i.e. the 1-based index, so the
        // first rebuilt text gets 1.
        doc_.rebuilt_texts_.push_back(doc_.own(owned_));
        n.payload = static_cast<std::uint32_t>(doc_.rebuilt_texts_.size());
    }
    n.end_offset = static_cast<std::uint32_t>(lt);
    doc_.append_child_unchecked(parent, id);
}

// The element stack replaces recursion. The loop ends when the root's end tag pops the last frame.
void ParseState::parse_element_tree() {
    parse_start_tag(pos_, 0);
    // Before the first change to a text, copies the borrowed source range read so far into owned_.
    // For "a&amp;b", "a" is copied at '&', then "&" and "b" are appended, giving "a&b".
    auto to_owned = [this] {
        if (pending_ == Pending::Owned) return;
        owned_.clear();
        if (pending_ == Pending::Borrowed)
            owned_.append(src_.substr(pending_start_, pos_ - pending_start_));
        pending_ = Pending::Owned;
    };
    const std::size_t n = src_.size();
    while (!stack_.empty()) {
        if (pos_ >= n) fail_eof();
        bool unusual = false;
        std::size_t run_start = pos_;
        // The scan stops at a byte needing attention. The cases below are CR, '&', ']' and '<'.
        std::size_t stop = simd::scan_content(src_, pos_, unusual);
        if (stop > run_start) {
            std::string_view run = src_.substr(run_start, stop - run_start);
            if (unusual) check_chars(run, run_start, "");
            // Consecutive borrowed runs need no copying: the text is the source range from
            // pending_start_ to the next '<'.
            if (pending_ == Pending::Empty) {
                pending_ = Pending::Borrowed;
                pending_start_ = run_start;
            } else if (pending_ == Pending::Owned) {
                owned_.append(run);
            }
            pos_ = stop;
        }
        if (pos_ >= n) fail_eof();
        switch (src_[pos_]) {
            // A CR LF pair or a lone CR becomes a single LF, which forces owned text. For example,
            // "x\r\ny" becomes "x\ny".
            case '\r':
                to_owned();
                ++pos_;
                if (next_is('\n')) ++pos_;
                owned_ += '\n';
                break;
            case '&':
                to_owned();
                parse_reference(entities_, owned_);
                break;
            case ']':
                // ']' stops the scan so that "]]>" can be rejected; a lone ']' is kept as ordinary
                // text.
                if (starts_with("]]>")) fail_wf("']]>' not allowed in element content");
                if (pending_ == Pending::Empty) {
                    pending_ = Pending::Borrowed;
                    pending_start_ = pos_;
                } else if (pending_ == Pending::Owned) {
                    owned_ += ']';
                }
                ++pos_;
                break;
            default: {  // '<'
                const Frame& top = stack_.back();
                const std::size_t lt = pos_;
                // Pending text is flushed before any markup, so the text node comes before the
                // next child in document order.
                flush_text(top.node, top.content_offset, lt);
                if (starts_with("<![CDATA[")) {
                    pos_ += 9;
                    std::string_view text = read_until("]]>");
                    check_chars(text, pos_, " in CDATA section");
                    // A CDATA node keeps only offsets, from "<![CDATA[" to just after "]]>". Its
                    // text is only validated.
                    NodeId id = doc_.alloc_node(NodeKind::CData, lt);
                    doc_.nodes_[id].end_offset = static_cast<std::uint32_t>(pos_);
                    doc_.append_child_unchecked(top.node, id);
                } else if (starts_with("<!--")) {
                    doc_.append_child_unchecked(top.node, parse_comment());
                } else if (starts_with("<!")) {
                    fail_wf("Invalid markup in element content");
                } else if (starts_with("<?")) {
                    doc_.append_child_unchecked(top.node, parse_pi());
                } else if (starts_with("</")) {
                    // top is copied because pop_back invalidates the reference. The end offset is
                    // set before the name check.
                    Frame frame = top;
                    stack_.pop_back();
                    pos_ += 2;
                    std::string_view end_name = parse_name();
                    skip_whitespace();
                    expect(">");
                    doc_.nodes_[frame.node].end_offset = static_cast<std::uint32_t>(pos_);
                    if (end_name != frame.raw_name)
                        fail_wf(fmt::format("Mismatched end tag: expected </{}>, found </{}>",
                                            frame.raw_name, end_name));
                    if (ns_) resolver_.pop_scope();
                } else {
                    // The depth of the new element is the current stack size.
                    parse_start_tag(lt, stack_.size());
                }
                break;
            }
        }
    }
}

}  // namespace detail

std::expected<Document, XmlError> Parser::parse(const ParserOptions& options,
                                                std::shared_ptr<const std::string> text) {
    // A null text is replaced by an empty string, which then fails with the missing root element
    // error.
    if (!text) text = std::make_shared<const std::string>();
    try {
        detail::ParseState state(options, std::move(text));
        return state.run();
    } catch (detail::Failure& f) {
        return std::unexpected(std::move(f.error));
    }
    // std::bad_alloc passes through: running out of memory ends the command, it is not a fault
    // of the document.
}

std::expected<Document, XmlError> Parser::parse(const ParserOptions& options,
                                                std::string_view text) {
    // Copies the text into a shared string, so the Document's views do not depend on the caller's
    // buffer.
    return parse(options, std::make_shared<const std::string>(text));
}

// Default options; the text is copied as in the overload above.
std::expected<Document, XmlError> parse(std::string_view text) {
    return Parser::parse({}, text);
}

std::expected<Document, XmlError> parse(std::shared_ptr<const std::string> text) {
    return Parser::parse({}, std::move(text));
}

}  // namespace pelvane::xml
