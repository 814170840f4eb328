// Internal state of one parse, shared by the parser core and the DTD/entity reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/dom.hpp"
#include "xml/error.hpp"
#include "xml/namespace.hpp"
#include "xml/parser.hpp"

namespace pelvane::xml::detail {

// Thrown inside one parse only; Parser::parse turns it into its error value.
struct Failure {
    XmlError error;
};

// Declared entities, expansion caches and the remaining budget of one document.
struct EntityContext {
    struct Expansion {
        std::string text;
        std::uint64_t cost = 0;  // budget charged while producing the text
    };
    std::unordered_map<std::string_view, std::string> declarations;
    std::unordered_map<std::string_view, Expansion> cache;          // checked top-level expansions
    std::unordered_map<std::string_view, Expansion> memo_expanded;  // first pass
    std::unordered_map<std::string_view, Expansion> memo_raw;       // second pass
    std::uint64_t budget = 0;
};

inline constexpr std::size_t kMaxEntityNesting = 64;
inline constexpr std::size_t kMaxContentModelNesting = 128;

class ParseState {
  public:
    ParseState(const ParserOptions& options, std::shared_ptr<const std::string> text);
    Document run();

    // Cursor.
    bool at_end() const { return pos_ >= src_.size(); }
    bool starts_with(std::string_view s) const { return src_.substr(pos_).starts_with(s); }
    bool next_is(char c) const { return pos_ < src_.size() && src_[pos_] == c; }
    // Next character decoded (the text is valid UTF-8); 0 at the end.
    char32_t peek_char() const;
    void advance_char();
    void skip_whitespace();
    bool at_whitespace() const;
    void expect(std::string_view s);
    std::string_view read_until(std::string_view delimiter);
    std::string_view parse_name();
    std::string_view parse_nmtoken();

    // Errors at the cursor (or at a given offset).
    [[noreturn]] void fail_wf(std::string message) const { fail_wf_at(pos_, std::move(message)); }
    [[noreturn]] void fail_parse(std::string message) const {
        fail_parse_at(pos_, std::move(message));
    }
    [[noreturn]] void fail_ns(std::string message) const;
    [[noreturn]] void fail_wf_at(std::size_t offset, std::string message) const;
    [[noreturn]] void fail_parse_at(std::size_t offset, std::string message) const;
    [[noreturn]] static void fail_eof() { throw Failure{XmlError::unexpected_eof()}; }
    std::size_t line_at(std::size_t offset) const;
    std::size_t column_at(std::size_t offset) const;

    // Checks every character of text (starting at offset) with is_xml_char.
    void check_chars(std::string_view text, std::size_t error_offset,
                     std::string_view suffix) const;

    // References: after "&" in content and quoted values; appends the replacement text.
    void parse_reference(EntityContext& entities, std::string& out);
    // Quoted value of an attribute or of the XML declaration.
    std::string_view parse_quoted_value(EntityContext& entities, std::uint32_t& raw_begin,
                                        std::uint32_t& raw_end);

    // Comments and processing instructions (the node is returned, not yet appended).
    NodeId parse_comment();
    std::string_view read_comment();
    NodeId parse_pi();

    // DTD (dtd.cpp).
    void parse_doctype();

  private:
    void parse_xml_declaration();
    void parse_prolog();
    void parse_element_tree();  // the root element and everything inside it
    void parse_start_tag(std::size_t lt_offset, std::size_t depth);
    void grow_attributes();
    void grow_namespace_declarations();
    void flush_text(NodeId parent, std::uint32_t content_offset, std::size_t lt_offset);

    // Entities (dtd.cpp).
    void expand_declared_entity(std::string_view name, EntityContext& entities, std::string& out,
                                std::size_t ref_end);
    void expand_value(std::string_view value, bool expand_builtins, EntityContext& entities,
                      std::vector<std::string_view>& stack, std::string& out, std::size_t ref_end);
    void charge(EntityContext& entities, std::uint64_t n, std::size_t ref_end) const;
    void charge_text(EntityContext& entities, std::string_view text, std::size_t ref_end) const;
    void reject_pe_in_markup_decl() const;
    void required_whitespace(const char* message);
    void parse_internal_subset();
    void parse_element_decl();
    void parse_children_group(std::size_t depth);
    void parse_cp(std::size_t depth);
    void parse_attlist_decl();
    void parse_enumeration();
    void parse_att_value_in_dtd();
    void parse_entity_decl();
    void parse_notation_decl();
    void parse_system_literal();
    void parse_pubid_literal();
    void parse_external_id_literals(bool is_system);

    ParserOptions options_;
    std::string_view src_;
    std::size_t pos_ = 0;
    Document doc_;
    bool ns_ = false;
    NamespaceResolver resolver_;
    EntityContext entities_;
    bool root_seen_ = false;

    // Pending character data of the innermost open element.
    enum class Pending { Empty, Borrowed, Owned };
    Pending pending_ = Pending::Empty;
    std::size_t pending_start_ = 0;
    std::string owned_;
    std::string scratch_;

    struct Frame {
        NodeId node;
        std::string_view raw_name;
        std::uint32_t content_offset;
    };
    std::vector<Frame> stack_;
};

}  // namespace pelvane::xml::detail
