// Instance validation: element typing (declared type, xsi:type, xsi:nil), simple content and
// attribute values, complex content with greedy, non-backtracking content models, fixed values
// and identity constraints.
#include "xml/xsd/validation.hpp"

#include <algorithm>
#include <span>
#include <unordered_map>

#include <fmt/format.h>

#include "xml/namespace.hpp"
#include "xml/xsd/builder.hpp"
#include "xml/xsd/identity.hpp"
#include "xml/xsd/node_walk.hpp"
#include "xml/xsd/wildcard.hpp"

namespace pelvane::xml::xsd {

using detail::for_each_child;

namespace {

// Walks over derivation chains stop here: a cyclic schema ends with a finding, never a hang.
constexpr int kMaxDerivationSteps = 50;

using OptView = std::optional<std::string_view>;

// No copy is made: the view points into s, so s must outlive it.
OptView view(const std::optional<std::string>& s) {
    return s ? OptView(*s) : std::nullopt;
}

// An absent namespace equals only another absent one.
bool same_namespace(OptView a, OptView b) {
    return a == b;
}

// An XML Schema instance attribute (nil or type): by namespace first, else by the "xsi" prefix.
const Attribute* xsi_attribute(const Element& e, std::string_view local) {
    // A match by namespace wins over a match by prefix. The second pass accepts the prefix "xsi"
    // whatever it is bound to.
    for (const Attribute& a : e.attributes)
        if (a.name.local_name == local && a.name.namespace_uri == kXsiNamespace) return &a;
    for (const Attribute& a : e.attributes)
        if (a.name.local_name == local && a.name.prefix == "xsi") return &a;
    return nullptr;
}

// Blank in the sense of Unicode White_Space; indentation is ASCII, so that case is decided
// without decoding.
bool is_blank(std::string_view text) {
    // Fast path: text made only of ASCII space, tab, LF or CR is blank without decoding. The first
    // other byte hands the whole text to trim_white_space, so a non-ASCII space such as U+00A0 is
    // still judged correctly.
    for (unsigned char c : text) {
        if (c > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r'))
            return trim_white_space(text).empty();
    }
    return true;
}

}  // namespace

// element_path is only the local name of the node, not a path from the root. For a text node it
// stays unset.
ValidationError make_finding(const Document& doc, NodeId node, std::string message) {
    ValidationError error;
    error.message = std::move(message);
    error.line = doc.node_line(node);
    error.column = doc.node_column(node);
    if (const Element* e = doc.element(node)) error.element_path = std::string(e->name.local_name);
    return error;
}

// The mutual recursion of element and content validation over one document.
class ContentValidator {
  public:
    // Findings go straight into out. No sink is set, so flush does nothing.
    ContentValidator(const XsdValidator& schema, const Document& doc,
                     std::vector<ValidationError>& out)
        : schema_(schema), doc_(doc), out_(out) {}
    // Hands each violation to the sink as soon as no open choice alternative can still take it
    // back, so a cascade of violations is never held in full.
    ContentValidator(const XsdValidator& schema, const Document& doc, const ViolationSink& sink)
        : schema_(schema), doc_(doc), out_(held_), sink_(&sink) {}
    // With a sink, hands on whatever is still held when the validator is destroyed.
    ~ContentValidator() { flush(); }

    void validate_element(NodeId node, const ElementDecl& decl, int reference_depth = 0);
    void validate_children_against_global_decls(NodeId node);
    void validate_simple_content(NodeId node, const SimpleTypeDef& type);
    void validate_attribute_value(std::string_view value, const TypeRef& type, NodeId node);
    void validate_complex_content(NodeId node, const ComplexTypeDef& type);

    std::vector<AttributeDecl> compute_effective_attributes(const ComplexTypeDef& type,
                                                            int depth = 0);
    std::optional<AttributeWildcard> compute_effective_wildcard(const ComplexTypeDef& type,
                                                                int depth = 0);
    std::optional<std::vector<const Particle*>> compute_effective_particles(
        const ComplexTypeDef& type, int depth = 0);

  private:
    using Children = std::span<const NodeId>;

    // What a complex type resolves to through its derivations, worked out once per document.
    struct TypeInfo {
        std::vector<AttributeDecl> attributes;
        std::optional<AttributeWildcard> wildcard;
        std::optional<std::vector<const Particle*>> effective_particles;
        std::vector<const Particle*> own_particles;
        bool chain_too_long = false;
    };
    const TypeInfo& info(const ComplexTypeDef& type);
    const std::vector<const Particle*>& pointers(const std::vector<Particle>& particles);
    // The named type a reference stands for, looked up once per reference and document.
    const TypeDef* resolve(const NamedTypeRef& ref) {
        auto [it, inserted] = resolved_.try_emplace(&ref, nullptr);
        if (inserted) it->second = schema_.find_type(view(ref.namespace_uri), ref.name);
        return it->second;
    }

    // The text of a node (all descendants), viewed without a copy when it is one text node.
    std::string_view text_of(NodeId node, std::string& storage) const {
        const Node& n = doc_.nodes()[node];
        if (!n.first_child) return {};
        const Node& first = doc_.nodes()[*n.first_child];
        if ((first.kind == NodeKind::Text || first.kind == NodeKind::CData) && !first.next_sibling)
            return doc_.text(first);
        storage = doc_.text_content_deep(node);
        return storage;
    }

    // Unlike the direct pushes elsewhere, this flushes at once unless a choice alternative is
    // still open.
    void finding(NodeId node, std::string message) {
        out_.push_back(make_finding(doc_, node, std::move(message)));
        flush();
    }
    // Violations found so far, less those taken back.
    std::size_t filed() const { return flushed_ + out_.size(); }
    // Inside a speculative alternative, findings stay held so that they can be dropped if the
    // alternative consumes nothing.
    void flush() {
        if (!sink_ || speculative_ > 0) return;
        for (ValidationError& e : out_) (*sink_)(std::move(e));
        flushed_ += out_.size();
        out_.clear();
    }
    // A finding about a missing declared element: at the parent, naming the declared element.
    void missing_finding(NodeId parent, std::string message, const std::string& name) {
        ValidationError e = make_finding(doc_, parent, std::move(message));
        e.element_path = name;
        out_.push_back(std::move(e));
    }

    void apply_xsi_type(NodeId node, const Element& e, const ElementDecl& decl,
                        std::string_view value);
    bool is_derived(const TypeDef& override_type, const TypeRef& declared);
    bool blocked(NodeId node, const TypeDef& override_type, const ElementDecl& decl);
    void validate_declared_type(NodeId node, const ElementDecl& decl);
    void check_simple_value(std::string_view raw, const SimpleTypeDef& type, NodeId node);
    void validate_attributes(NodeId node, const Element& e, const ComplexTypeDef& type);

    std::size_t validate_sequence(Children c, std::span<const Particle* const> particles,
                                  std::uint64_t min, std::uint64_t max, NodeId parent);
    std::size_t validate_choice(Children c, std::span<const Particle* const> particles,
                                std::uint64_t min, std::uint64_t max, NodeId parent);
    void validate_all(Children c, const std::vector<Particle>& particles, NodeId parent);
    // Validates the child when it matches the particle's element (exactly, else through its
    // substitution group); false when it does not match.
    bool match_and_validate(NodeId child, const ElementDecl& decl);
    bool element_matches(NodeId child, const ElementDecl& decl) const;
    const ElementDecl* element_matches_with_substitution(std::string_view local, OptView ns,
                                                         const ElementDecl& head) const;
    void take_by_wildcard(NodeId child, const AttributeWildcard& w);
    OptView element_namespace(NodeId node) const { return doc_.element(node)->name.namespace_uri; }
    std::string_view local_name(NodeId node) const { return doc_.element(node)->name.local_name; }
    // Reported once per complex-content check of a type whose chain was cut off.
    void derivation_too_long(NodeId node, const ComplexTypeDef& type) {
        finding(node, fmt::format("Type derivation chain of '{}' exceeds {} steps",
                                  type.name.value_or("anonymous"), kMaxDerivationSteps));
    }
    // Null when there is no base, when the base is not found, or when the base is simple. Each of
    // these ends a walk up the chain.
    const ComplexTypeDef* complex_base(const ComplexTypeDef& type) const {
        if (!type.base_type) return nullptr;
        auto it = schema_.types.find(*type.base_type);
        return it == schema_.types.end() ? nullptr : it->second.complex();
    }

    const XsdValidator& schema_;
    const Document& doc_;
    // held_ is declared before out_, so it is already constructed when the sink constructor binds
    // out_ to it.
    std::vector<ValidationError> held_;  // with a sink: violations not yet handed on
    // In sink mode this refers to held_, and in vector mode to the caller's vector.
    std::vector<ValidationError>& out_;
    const ViolationSink* sink_ = nullptr;
    std::size_t flushed_ = 0;      // violations handed to the sink
    std::size_t speculative_ = 0;  // open choice alternatives whose violations may be dropped
    // Set by the compute_* functions whenever they hit the step limit. info() resets it and reads
    // it back for each type.
    bool chain_too_long_ = false;
    // Keyed by address, so the schema's components must not move while a validator is alive.
    std::unordered_map<const ComplexTypeDef*, TypeInfo> type_info_;
    std::unordered_map<const std::vector<Particle>*, std::vector<const Particle*>>
        particle_pointers_;
    std::unordered_map<const NamedTypeRef*, const TypeDef*> resolved_;
    // Element children per nesting level, reused from element to element.
    std::vector<std::vector<NodeId>> child_buffers_;
    std::size_t depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Elements

void ContentValidator::validate_element(NodeId node, const ElementDecl& decl, int reference_depth) {
    // A reference is followed to its global declaration, up to 50 hops. If the target is missing
    // or the limit is reached, the reference's own record is validated instead.
    if (decl.is_reference && reference_depth < kMaxDerivationSteps) {
        if (const ElementDecl* global =
                schema_.find_global_element(decl.name, view(decl.namespace_uri))) {
            validate_element(node, *global, reference_depth + 1);
            return;
        }
    }
    // An abstract element is reported and its content is not examined.
    if (decl.is_abstract) {
        finding(node,
                fmt::format("Element '{}' is abstract and cannot appear in an instance document",
                            decl.name));
        return;
    }
    if (const Element* e = doc_.element(node)) {
        // Only the exact values "true" and "1" count as nil. A nil element skips type, fixed and
        // identity checks entirely.
        if (const Attribute* nil = xsi_attribute(*e, "nil");
            nil && (nil->value == "true" || nil->value == "1")) {
            if (!decl.nillable) {
                finding(node, "xsi:nil='true' on non-nillable element");
            } else if (std::string storage;
                       detail::has_child_element(doc_, node) || !is_blank(text_of(node, storage))) {
                finding(node, "Element with xsi:nil='true' must have no content");
            }
            return;
        }
        // xsi:type takes over the whole check, so the declaration's fixed value and identity
        // constraints are not applied.
        if (const Attribute* type = xsi_attribute(*e, "type")) {
            apply_xsi_type(node, *e, decl, type->value);
            return;
        }
    }
    validate_declared_type(node, decl);
    // Example: with fixed "5", the content " 5 " is a finding, because no whitespace is removed
    // first.
    if (decl.fixed) {
        std::string storage;
        std::string_view text = text_of(node, storage);
        if (text != *decl.fixed)
            finding(node, fmt::format("Element '{}' has fixed value '{}' but content is '{}'",
                                      decl.name, *decl.fixed, text));
    }
    // Identity findings are appended directly, and the flush that follows hands them on.
    if (!decl.identity_constraints.empty())
        evaluate_identity_constraints(doc_, node, decl.identity_constraints, out_);
    flush();
}

void ContentValidator::validate_declared_type(NodeId node, const ElementDecl& decl) {
    // For a simple type, child elements are reported, but the text is still checked against the
    // type.
    auto with_type = [&](const TypeDef& def) {
        if (const SimpleTypeDef* s = def.simple()) {
            if (detail::has_child_element(doc_, node)) {
                const Element* e = doc_.element(node);
                finding(node,
                        fmt::format("Element '{}' has simple type but contains child elements",
                                    e ? e->name.local_name : std::string_view("?")));
            }
            validate_simple_content(node, *s);
        } else {
            validate_complex_content(node, *def.complex());
        }
    };
    if (const auto* named = std::get_if<NamedTypeRef>(&decl.type_ref)) {
        // A named type that cannot be resolved leaves the element unchecked, with no finding.
        if (const TypeDef* def = resolve(*named)) with_type(*def);
    } else if (const auto* inline_ref = std::get_if<InlineTypeRef>(&decl.type_ref)) {
        with_type(inline_ref->def());
    } else {
        BuiltinType b = std::get<BuiltinType>(decl.type_ref);
        // anyType checks children against global declarations and does not look at the text.
        if (b == BuiltinType::AnyType) {
            validate_children_against_global_decls(node);
            return;
        }
        if (detail::has_child_element(doc_, node)) {
            const Element* e = doc_.element(node);
            finding(node,
                    fmt::format("Element '{}' has simple type '{}' but contains child elements",
                                e ? e->name.local_name : std::string_view("?"), display_name(b)));
        }
        std::string storage;
        validate_builtin_value(text_of(node, storage), b, doc_, node, out_);
    }
}

void ContentValidator::apply_xsi_type(NodeId node, const Element& e, const ElementDecl& decl,
                                      std::string_view value) {
    // Splits the QName at the first colon. A value with no prefix takes the default namespace in
    // scope at the node.
    std::size_t colon = value.find(':');
    OptView ns;
    std::string_view local = value;
    if (colon != std::string_view::npos) {
        local = value.substr(colon + 1);
        ns = detail::lookup_prefix(doc_, node, value.substr(0, colon));
    } else {
        ns = detail::lookup_prefix(doc_, node, "");
    }
    (void)e;
    // A built-in XSD type is accepted without checking that it derives from the declared type. A
    // local name that is not a built-in falls through to the schema lookup.
    if (ns == kXsdNamespace) {
        if (std::optional<BuiltinType> b = parse_builtin_type(local)) {
            if (*b == BuiltinType::NOTATION) {
                finding(node, "xs:NOTATION cannot be used as the type of an element");
            } else if (*b == BuiltinType::AnyType) {
                validate_children_against_global_decls(node);
            } else if (detail::has_child_element(doc_, node)) {
                finding(node, fmt::format("Element with xsi:type '{}' must not have child elements",
                                          fmt::format("xs:{}", xsd_name(*b))));
            } else {
                std::string storage;
                validate_builtin_value(text_of(node, storage), *b, doc_, node, out_);
            }
            return;
        }
    }
    // Tried in the prefix's namespace first, then with no namespace.
    const TypeDef* override_type = schema_.find_type(ns, local);
    if (!override_type) override_type = schema_.find_type(std::nullopt, local);
    if (!override_type) {
        finding(node, fmt::format("xsi:type '{}' not found", value));
        return;
    }
    if (!is_derived(*override_type, decl.type_ref)) {
        finding(node, fmt::format("xsi:type '{}' is not derived from the declared element type",
                                  override_type->name().value_or("anonymous")));
        return;
    }
    if (blocked(node, *override_type, decl)) return;
    if (const SimpleTypeDef* s = override_type->simple()) {
        if (detail::has_child_element(doc_, node))
            finding(node, "Element with simple xsi:type must not have child elements");
        else
            validate_simple_content(node, *s);
    } else {
        validate_complex_content(node, *override_type->complex());
    }
}

// An inline declared type accepts any override, and a built-in one only when it is anyType.
// Otherwise the override's key is walked up its complex bases. Example: B extends A, C restricts
// B, declared A, xsi:type C gives C≠A, then B≠A, then A, so true.
bool ContentValidator::is_derived(const TypeDef& t, const TypeRef& declared) {
    if (std::holds_alternative<InlineTypeRef>(declared)) return true;
    if (const BuiltinType* b = std::get_if<BuiltinType>(&declared))
        return *b == BuiltinType::AnyType;
    const auto& named = std::get<NamedTypeRef>(declared);
    ComponentKey k{named.namespace_uri, named.name};
    // An anonymous override can never match a named declared type.
    if (!t.name()) return false;
    ComponentKey start =
        schema_.find_type_key_by_typedef(t).value_or(ComponentKey{std::nullopt, *t.name()});
    if (start == k) return true;
    // A simple override matches only when it is the declared type itself. Its base chain is not
    // followed.
    if (t.simple()) return false;
    ComponentKey current = start;
    for (int step = 0; step < kMaxDerivationSteps; ++step) {
        auto it = schema_.types.find(current);
        if (it == schema_.types.end()) return false;
        const ComplexTypeDef* c = it->second.complex();
        if (!c || !c->base_type) return false;
        if (*c->base_type == k) return true;
        current = *c->base_type;
    }
    return false;
}

// Walks the override's chain upward, gathering the kinds of derivation seen so far. It stops at
// the first step where the element's or the declared type's block flags forbid one of them. A
// chain longer than 50 steps is reported and treated as blocked.
bool ContentValidator::blocked(NodeId node, const TypeDef& t, const ElementDecl& decl) {
    bool type_blocks_extension = false, type_blocks_restriction = false;
    // The declared type's own block flags count only when it is a named complex type.
    if (const auto* named = std::get_if<NamedTypeRef>(&decl.type_ref)) {
        if (const TypeDef* declared = resolve(*named); declared && declared->complex()) {
            type_blocks_extension = declared->complex()->block_extension;
            type_blocks_restriction = declared->complex()->block_restriction;
        }
    }
    bool seen_extension = false, seen_restriction = false;
    const ComplexTypeDef* current = t.complex();
    for (int step = 0; current; ++step) {
        if (step == kMaxDerivationSteps) {
            derivation_too_long(node, *current);
            return true;
        }
        // The walk ends at a type with no derivation. A simple or missing base also ends it,
        // through complex_base returning null.
        if (!current->derivation || !current->base_type) break;
        if (*current->derivation == Derivation::Extension)
            seen_extension = true;
        else
            seen_restriction = true;
        const char* message = nullptr;
        if (decl.block_extension && seen_extension)
            message =
                "Type substitution blocked: derivation chain includes extension, which is "
                "blocked by element declaration";
        else if (decl.block_restriction && seen_restriction)
            message =
                "Type substitution blocked: derivation chain includes restriction, which is "
                "blocked by element declaration";
        else if (type_blocks_extension && seen_extension)
            message =
                "Type substitution blocked: derivation chain includes extension, which is "
                "blocked by the declared type";
        else if (type_blocks_restriction && seen_restriction)
            message =
                "Type substitution blocked: derivation chain includes restriction, which is "
                "blocked by the declared type";
        if (message) {
            finding(node, message);
            return true;
        }
        current = complex_base(*current);
    }
    return false;
}

// Children without a global declaration, in their namespace or in none, are not reported. Their
// own children are searched instead, at any depth.
void ContentValidator::validate_children_against_global_decls(NodeId node) {
    for_each_child(doc_, node, [&](NodeId c) {
        const Element* e = doc_.element(c);
        if (!e) return;
        const ElementDecl* decl =
            schema_.find_global_element(e->name.local_name, e->name.namespace_uri);
        if (!decl) decl = schema_.find_global_element(e->name.local_name, std::nullopt);
        if (decl)
            validate_element(c, *decl);
        else
            validate_children_against_global_decls(c);
    });
}

// ---------------------------------------------------------------------------------------------
// Simple values

void ContentValidator::check_simple_value(std::string_view raw, const SimpleTypeDef& s,
                                          NodeId node) {
    // Whitespace is normalized by the base type before anything is checked. For a list, the items
    // are split afterwards, and list facets see the item count. Example: "1 2 3" against length 3
    // passes.
    std::string text = apply_whitespace_normalization(raw, whitespace_for_type(s.base_builtin));
    if (s.is_list) {
        std::vector<std::string_view> items = split_white_space(text);
        // Items are checked one by one only when the item type is a built-in.
        if (s.item_builtin) {
            for (std::string_view item : items) {
                validate_builtin_value(item, *s.item_builtin, doc_, node, out_);
                for (const Facet& f : s.item_facets)
                    validate_facet(item, f, *s.item_builtin, doc_, node, out_);
            }
        }
        for (const Facet& f : s.facets)
            validate_list_facet(items.size(), f, text, doc_, node, out_);
        return;
    }
    validate_builtin_value(text, s.base_builtin, doc_, node, out_);
    for (const Facet& f : s.facets) validate_facet(text, f, s.base_builtin, doc_, node, out_);
}

void ContentValidator::validate_simple_content(NodeId node, const SimpleTypeDef& s) {
    std::string storage;
    check_simple_value(text_of(node, storage), s, node);
}

// An inline complex type is ignored. A named type that is missing or complex is checked only if
// its name is a built-in in the XSD namespace.
void ContentValidator::validate_attribute_value(std::string_view value, const TypeRef& type,
                                                NodeId node) {
    if (const BuiltinType* b = std::get_if<BuiltinType>(&type)) {
        validate_builtin_value(value, *b, doc_, node, out_);
        return;
    }
    if (const auto* inline_ref = std::get_if<InlineTypeRef>(&type)) {
        if (const SimpleTypeDef* s = inline_ref->def().simple())
            check_simple_value(value, *s, node);
        return;
    }
    const auto& named = std::get<NamedTypeRef>(type);
    const TypeDef* def = resolve(named);
    if (def && def->simple()) {
        check_simple_value(value, *def->simple(), node);
        return;
    }
    if (named.namespace_uri == kXsdNamespace)
        if (std::optional<BuiltinType> b = parse_builtin_type(named.name))
            validate_builtin_value(value, *b, doc_, node, out_);
}

// ---------------------------------------------------------------------------------------------
// Complex content

std::vector<AttributeDecl> ContentValidator::compute_effective_attributes(
    const ComplexTypeDef& type, int depth) {
    // Only a derived type with a complex base inherits. At the step limit, its own attributes are
    // used and the flag is set.
    const ComplexTypeDef* base = type.derivation ? complex_base(type) : nullptr;
    if (!base) return type.attributes;
    if (depth >= kMaxDerivationSteps) {
        chain_too_long_ = true;
        return type.attributes;
    }
    std::vector<AttributeDecl> result = compute_effective_attributes(*base, depth + 1);
    // If the base has no attributes, the type's own list is used as it stands.
    if (result.empty()) return type.attributes;
    auto holds = [&](const std::string& name) {
        return std::any_of(result.begin(), result.end(),
                           [&](const AttributeDecl& a) { return a.name == name; });
    };
    // The base's attributes come first, and a base declaration wins a name clash. Example: base
    // {a,b} and own {b,c} give {a, base b, c}.
    if (*type.derivation == Derivation::Extension) {
        for (const AttributeDecl& own : type.attributes)
            if (!holds(own.name)) result.push_back(own);
        return result;
    }
    // Base order is kept, an own declaration replaces the base one of the same name, and a
    // prohibited one removes it. Own names new to the base are appended unless prohibited.
    // Example: base {a,b}, own {b prohibited, c} give {a,c}.
    std::vector<AttributeDecl> restricted;
    for (const AttributeDecl& b : result) {
        auto own = std::find_if(type.attributes.begin(), type.attributes.end(),
                                [&](const AttributeDecl& a) { return a.name == b.name; });
        if (own == type.attributes.end())
            restricted.push_back(b);
        else if (!own->prohibited)
            restricted.push_back(*own);
    }
    for (const AttributeDecl& own : type.attributes) {
        if (own.prohibited) continue;
        if (std::none_of(restricted.begin(), restricted.end(),
                         [&](const AttributeDecl& a) { return a.name == own.name; }))
            restricted.push_back(own);
    }
    return restricted;
}

// Only extension combines with the base, and any other type keeps its own wildcard. If only one
// side has a wildcard, that one is used.
std::optional<AttributeWildcard> ContentValidator::compute_effective_wildcard(
    const ComplexTypeDef& type, int depth) {
    if (type.derivation != Derivation::Extension) return type.attribute_wildcard;
    std::optional<AttributeWildcard> base;
    if (const ComplexTypeDef* b = complex_base(type)) {
        if (depth >= kMaxDerivationSteps)
            chain_too_long_ = true;
        else
            base = compute_effective_wildcard(*b, depth + 1);
    }
    if (!base) return type.attribute_wildcard;
    if (!type.attribute_wildcard) return base;
    const AttributeWildcard& own = *type.attribute_wildcard;
    AttributeWildcard result;
    result.process_contents = own.process_contents;
    using Kind = NamespaceConstraint::Kind;
    // Two lists merge into their union without duplicates, base entries first. Every other pairing
    // widens to Any. processContents always comes from the type's own wildcard.
    if (base->namespace_constraint.kind == Kind::List &&
        own.namespace_constraint.kind == Kind::List) {
        result.namespace_constraint.kind = Kind::List;
        result.namespace_constraint.list = base->namespace_constraint.list;
        for (const std::string& entry : own.namespace_constraint.list)
            if (std::find(result.namespace_constraint.list.begin(),
                          result.namespace_constraint.list.end(),
                          entry) == result.namespace_constraint.list.end())
                result.namespace_constraint.list.push_back(entry);
    } else {
        result.namespace_constraint.kind = Kind::Any;
    }
    return result;
}

namespace {

// Adds the particles of a sequence-like content; false for a content that has none to give.
bool append_content_particles(const ContentModel& content, std::vector<const Particle*>& out) {
    // Empty content adds nothing but succeeds. Choice, all, simple or any content gives false, and
    // the caller then drops the merged list altogether.
    if (std::holds_alternative<ContentEmpty>(content)) return true;
    const auto* seq = std::get_if<ContentSequence>(&content);
    if (!seq) return false;
    for (const Particle& p : seq->particles) out.push_back(&p);
    return true;
}

}  // namespace

// Example: a base with sequence (a,b) extended by sequence (c) gives (a,b,c). That list is checked
// once as one sequence. The pointers point into the schema's particles.
std::optional<std::vector<const Particle*>> ContentValidator::compute_effective_particles(
    const ComplexTypeDef& type, int depth) {
    if (type.derivation != Derivation::Extension) return std::nullopt;
    const ComplexTypeDef* base = complex_base(type);
    if (!base) return std::nullopt;
    std::vector<const Particle*> result;
    std::optional<std::vector<const Particle*>> base_particles;
    // At the step limit, the base's own sequence is used instead of its merged chain.
    if (depth >= kMaxDerivationSteps)
        chain_too_long_ = true;
    else
        base_particles = compute_effective_particles(*base, depth + 1);
    if (base_particles)
        result = std::move(*base_particles);
    else if (!append_content_particles(base->content, result))
        return std::nullopt;
    if (!append_content_particles(type.content, result)) return std::nullopt;
    return result;
}

// Early exit for an element without attributes whose type requires none and is not derived.
// Without derivation the effective set is the own set, so nothing else could be reported.
void ContentValidator::validate_attributes(NodeId node, const Element& e,
                                           const ComplexTypeDef& type) {
    if (e.attributes.empty() &&
        std::none_of(type.attributes.begin(), type.attributes.end(),
                     [](const AttributeDecl& a) { return a.required; }) &&
        !type.derivation)
        return;
    const TypeInfo& ti = info(type);
    const std::vector<AttributeDecl>& effective = ti.attributes;
    for (const AttributeDecl& a : effective) {
        // Presence is matched by local name only, so an attribute in any namespace satisfies it.
        if (!a.required) continue;
        bool present = std::any_of(e.attributes.begin(), e.attributes.end(),
                                   [&](const Attribute& x) { return x.name.local_name == a.name; });
        if (!present) finding(node, fmt::format("Required attribute '{}' is missing", a.name));
    }
    for (const AttributeDecl& a : effective) {
        auto it = std::find_if(e.attributes.begin(), e.attributes.end(),
                               [&](const Attribute& x) { return x.name.local_name == a.name; });
        // Only the first attribute with a matching local name has its value checked.
        if (it != e.attributes.end()) validate_attribute_value(it->value, a.type_ref, node);
    }
    for (const Attribute& x : e.attributes) {
        const QName& n = x.name;
        // Namespace declarations and XML Schema instance attributes are never treated as content
        // attributes.
        if (n.local_name == "xmlns" || n.prefix == "xmlns" || n.prefix == "xsi" ||
            n.namespace_uri == kXsiNamespace)
            continue;
        if (std::any_of(effective.begin(), effective.end(),
                        [&](const AttributeDecl& a) { return a.name == n.local_name; }))
            continue;
        const std::optional<AttributeWildcard>& w = ti.wildcard;
        if (!w) {
            finding(node,
                    fmt::format(
                        "Attribute '{}' is not allowed (no wildcard permits additional attributes)",
                        n.local_name));
            continue;
        }
        std::string_view shown_ns = n.namespace_uri.value_or("(no namespace)");
        if (!wildcard_allows_namespace(w->namespace_constraint, n.namespace_uri)) {
            finding(node,
                    fmt::format(
                        "Attribute '{}' in namespace '{}' is not allowed by wildcard constraint",
                        n.local_name, shown_ns));
            continue;
        }
        if (w->process_contents == ProcessContents::Skip) continue;
        // A global attribute is looked up in the attribute's own namespace, then in the target
        // namespace. Under Lax, an attribute without one is accepted unchecked.
        auto found = schema_.attributes.find(ComponentKeyView{n.namespace_uri, n.local_name});
        if (found == schema_.attributes.end())
            found = schema_.attributes.find(
                ComponentKeyView{view(schema_.target_namespace), n.local_name});
        if (found != schema_.attributes.end())
            validate_attribute_value(x.value, found->second.type_ref, node);
        else if (w->process_contents == ProcessContents::Strict)
            finding(node, fmt::format("Attribute '{}' in namespace '{}' has no global declaration "
                                      "(strict processContents)",
                                      n.local_name, shown_ns));
    }
}

// Cached by the vector's address, so each particle list is turned into pointers once per
// validator.
const std::vector<const Particle*>& ContentValidator::pointers(const std::vector<Particle>& ps) {
    auto [it, inserted] = particle_pointers_.try_emplace(&ps);
    if (inserted) {
        it->second.reserve(ps.size());
        for (const Particle& p : ps) it->second.push_back(&p);
    }
    return it->second;
}

// The map slot is claimed first, and entries in an unordered_map keep their address when it grows.
// The flag is reset so that it reports only this type's chain.
const ContentValidator::TypeInfo& ContentValidator::info(const ComplexTypeDef& type) {
    auto [it, inserted] = type_info_.try_emplace(&type);
    if (!inserted) return it->second;
    chain_too_long_ = false;
    TypeInfo& ti = it->second;
    ti.attributes = compute_effective_attributes(type);
    ti.wildcard = compute_effective_wildcard(type);
    ti.effective_particles = compute_effective_particles(type);
    if (const auto* seq = std::get_if<ContentSequence>(&type.content))
        ti.own_particles = pointers(seq->particles);
    else if (const auto* choice = std::get_if<ContentChoice>(&type.content))
        ti.own_particles = pointers(choice->particles);
    ti.chain_too_long = chain_too_long_;
    return ti;
}

// Attributes are checked before content, so their findings come first.
void ContentValidator::validate_complex_content(NodeId node, const ComplexTypeDef& type) {
    const Element* e = doc_.element(node);
    if (e) validate_attributes(node, *e, type);
    const TypeInfo& ti = info(type);

    // Only non-mixed sequence, choice or all content rejects text. Empty content handles text in
    // its own branch below.
    bool element_only = !type.mixed && (std::holds_alternative<ContentSequence>(type.content) ||
                                        std::holds_alternative<ContentChoice>(type.content) ||
                                        std::holds_alternative<ContentAll>(type.content));
    if (child_buffers_.size() <= depth_) child_buffers_.resize(depth_ + 1);
    std::vector<NodeId>& children = child_buffers_[depth_];
    children.clear();
    bool text_reported = false;
    // Gathers the element children. Only the first non-blank text node in element-only content is
    // reported, and it is held until the next flush.
    for_each_child(doc_, node, [&](NodeId c) {
        NodeKind kind = doc_.kind(c);
        if (kind == NodeKind::Element) {
            children.push_back(c);
        } else if (element_only && !text_reported &&
                   (kind == NodeKind::Text || kind == NodeKind::CData) && !is_blank(doc_.text(c))) {
            text_reported = true;
            out_.push_back(make_finding(
                doc_, c, "Non-whitespace text content is not allowed in element-only content"));
        }
    });
    if (ti.chain_too_long) derivation_too_long(node, type);

    // The depth is raised only after this level's buffer is filled, so nested elements use the
    // next buffer. Leave lowers it again on every return path.
    ++depth_;
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    Children all(children);
    // Every child the model left unconsumed becomes its own finding.
    auto report_rest = [&](std::size_t from, std::string_view what) {
        for (std::size_t i = from; i < all.size(); ++i)
            finding(all[i], fmt::format("Unexpected element '{}' {}", local_name(all[i]), what));
    };
    // A merged extension chain is checked as one sequence occurring exactly once. The content's
    // own min and max are ignored here.
    if (ti.effective_particles) {
        std::size_t consumed = validate_sequence(all, *ti.effective_particles, 1, 1, node);
        report_rest(consumed, "in sequence");
        return;
    }
    std::visit(
        [&](const auto& content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, ContentEmpty>) {
                if (!all.empty()) finding(node, "Element should have empty content");
                // Mixed empty content may hold text, but never elements.
                if (std::string storage; !type.mixed && !is_blank(text_of(node, storage)))
                    finding(node, "Element should have empty content but contains text");
            } else if constexpr (std::is_same_v<T, ContentSequence>) {
                std::size_t consumed = validate_sequence(all, ti.own_particles, content.min_occurs,
                                                         content.max_occurs.limit(), node);
                report_rest(consumed, "in sequence");
            } else if constexpr (std::is_same_v<T, ContentChoice>) {
                std::size_t consumed = validate_choice(all, ti.own_particles, content.min_occurs,
                                                       content.max_occurs.limit(), node);
                report_rest(consumed, "after choice");
            } else if constexpr (std::is_same_v<T, ContentAll>) {
                validate_all(all, content.particles, node);
            } else if constexpr (std::is_same_v<T, ContentSimple>) {
                // A named base that is complex or cannot be resolved leaves the text unchecked.
                // ContentAny gets no branch at all and is never checked.
                const TypeRef& base = content.base;
                if (const BuiltinType* b = std::get_if<BuiltinType>(&base)) {
                    std::string storage;
                    validate_builtin_value(text_of(node, storage), *b, doc_, node, out_);
                } else if (const auto* inline_ref = std::get_if<InlineTypeRef>(&base)) {
                    if (const SimpleTypeDef* s = inline_ref->def().simple())
                        validate_simple_content(node, *s);
                } else {
                    const auto& named = std::get<NamedTypeRef>(base);
                    const TypeDef* def = resolve(named);
                    if (def && def->simple()) validate_simple_content(node, *def->simple());
                }
            }
        },
        type.content);
}

// An exact match of local name and namespace, so an absent namespace matches only an absent one.
bool ContentValidator::element_matches(NodeId child, const ElementDecl& decl) const {
    const Element* e = doc_.element(child);
    return e->name.local_name == decl.name &&
           same_namespace(e->name.namespace_uri, view(decl.namespace_uri));
}

// Looks only at the head's own entry in the map. A matching member is validated against its global
// declaration.
const ElementDecl* ContentValidator::element_matches_with_substitution(
    std::string_view local, OptView ns, const ElementDecl& head) const {
    if (schema_.substitution_groups.empty()) return nullptr;
    auto it =
        schema_.substitution_groups.find(ComponentKeyView{view(head.namespace_uri), head.name});
    if (it == schema_.substitution_groups.end()) return nullptr;
    ComponentKeyView member{ns, local};
    for (const ComponentKey& k : it->second)
        if (ComponentKeyEqual::same(view_of(k), member))
            return schema_.find_global_element(local, ns);
    return nullptr;
}

// A child that matches counts as taken even if validating it produces findings.
bool ContentValidator::match_and_validate(NodeId child, const ElementDecl& decl) {
    if (element_matches(child, decl)) {
        validate_element(child, decl);
        return true;
    }
    if (const ElementDecl* member =
            element_matches_with_substitution(local_name(child), element_namespace(child), decl)) {
        validate_element(child, *member);
        return true;
    }
    return false;
}

// A matching child is validated against its global declaration unless processing is Skip. Under
// Lax, a child without a declaration is accepted silently.
void ContentValidator::take_by_wildcard(NodeId child, const AttributeWildcard& w) {
    if (w.process_contents == ProcessContents::Skip) return;
    if (const ElementDecl* decl =
            schema_.find_global_element(local_name(child), element_namespace(child))) {
        validate_element(child, *decl);
        return;
    }
    if (w.process_contents == ProcessContents::Strict)
        finding(child, fmt::format("No global element declaration found for '{}' (strict wildcard)",
                                   local_name(child)));
}

// Greedy and never backtracking. Each repetition runs the particles in order and the return value
// is the number of children consumed. Example: (a,b) with maxOccurs unbounded and children a b a.
// The first repetition takes a and b. In the second, b finds 0 with one repetition already done,
// so it returns 2, and the caller reports the last a.
std::size_t ContentValidator::validate_sequence(Children c,
                                                std::span<const Particle* const> particles,
                                                std::uint64_t seq_min, std::uint64_t seq_max,
                                                NodeId parent) {
    std::size_t pos = 0, start = 0;
    std::uint64_t reps = 0;
    auto final_check = [&]() {
        if (reps < seq_min)
            finding(parent, fmt::format("Sequence must occur at least {} time(s), found {}",
                                        seq_min, reps));
        return pos;
    };
    while (true) {
        // pos already equals start at the top of the loop, so exactly the completed repetitions
        // are kept.
        if (reps == seq_max) {
            pos = start;
            return final_check();
        }
        for (const Particle* p : particles) {
            std::uint64_t min = p->min_occurs, max = p->max_occurs.limit();
            if (const auto* element = std::get_if<ParticleKindElement>(&p->kind)) {
                std::uint64_t k = 0;
                // An element taken here is never given back to a later particle. For example, (a*,
                // a) against a a lets the first particle take both and reports the second as
                // missing.
                while (pos + k < c.size() && k < max &&
                       match_and_validate(c[pos + k], element->decl))
                    ++k;
                if (k < min) {
                    // A shortfall after the minimum number of repetitions drops the partial
                    // repetition without a finding.
                    if (reps >= seq_min) return start;
                    missing_finding(
                        parent,
                        fmt::format("Expected at least {} occurrence(s) of element '{}', found {}",
                                    min, element->decl.name, k),
                        element->decl.name);
                    // The partial matches stay consumed, so the caller does not report them a
                    // second time as unexpected.
                    pos += k;
                    return final_check();
                }
                pos += k;
            } else if (const auto* any = std::get_if<ParticleKindAny>(&p->kind)) {
                std::uint64_t k = 0;
                while (pos + k < c.size() && k < max &&
                       wildcard_allows_namespace(any->wildcard.namespace_constraint,
                                                 element_namespace(c[pos + k]))) {
                    take_by_wildcard(c[pos + k], any->wildcard);
                    ++k;
                }
                if (k < min) {
                    if (reps >= seq_min) return start;
                    finding(
                        parent,
                        fmt::format("Expected at least {} element(s) matching wildcard, found {}",
                                    min, k));
                    pos += k;
                    return final_check();
                }
                pos += k;
            } else if (const auto* seq = std::get_if<ParticleKindSequence>(&p->kind)) {
                // Any finding filed inside the nested sequence ends this sequence's repetitions.
                std::size_t before = filed();
                pos +=
                    validate_sequence(c.subspan(pos), pointers(seq->particles), min, max, parent);
                if (filed() > before) return final_check();
            } else if (const auto* choice = std::get_if<ParticleKindChoice>(&p->kind)) {
                // Findings inside a nested choice do not stop the sequence. Only what it consumed
                // is added.
                pos +=
                    validate_choice(c.subspan(pos), pointers(choice->particles), min, max, parent);
            }
        }
        ++reps;
        // A repetition that consumed nothing ends the loop, so all-optional particles with no
        // bound cannot spin forever.
        if (pos == start) return final_check();
        start = pos;
        if (pos == c.size()) return final_check();
    }
}

std::size_t ContentValidator::validate_choice(Children c,
                                              std::span<const Particle* const> particles,
                                              std::uint64_t ch_min, std::uint64_t ch_max,
                                              NodeId parent) {
    // No children is a finding only if the choice, and every one of its alternatives, requires at
    // least one occurrence.
    if (c.empty()) {
        bool optional = ch_min == 0 || particles.empty() ||
                        std::any_of(particles.begin(), particles.end(),
                                    [](const Particle* p) { return p->min_occurs == 0; });
        if (!optional) finding(parent, "Expected one of the choice alternatives");
        return 0;
    }
    std::size_t pos = 0;
    std::uint64_t reps = 0;
    while (reps < ch_max && pos < c.size()) {
        bool accepted = false;
        for (const Particle* p : particles) {
            std::uint64_t min = p->min_occurs, max = p->max_occurs.limit();
            if (const auto* element = std::get_if<ParticleKindElement>(&p->kind)) {
                NodeId first = c[pos];
                std::uint64_t k = 0;
                while (pos + k < c.size() && k < max &&
                       match_and_validate(c[pos + k], element->decl))
                    ++k;
                // An alternative that matches nothing passes to the next one. One that matches
                // fewer than its minimum is reported at its first match, but still counts as
                // taken.
                if (k == 0) continue;
                if (k < min) {
                    ValidationError e =
                        make_finding(doc_, first,
                                     fmt::format("Expected at least {} occurrence(s) of element "
                                                 "'{}' in choice, found {}",
                                                 min, element->decl.name, k));
                    e.element_path = element->decl.name;
                    out_.push_back(std::move(e));
                }
                pos += k;
                ++reps;
                accepted = true;
            } else if (const auto* any = std::get_if<ParticleKindAny>(&p->kind)) {
                std::uint64_t k = 0;
                while (pos + k < c.size() && k < max &&
                       wildcard_allows_namespace(any->wildcard.namespace_constraint,
                                                 element_namespace(c[pos + k]))) {
                    take_by_wildcard(c[pos + k], any->wildcard);
                    ++k;
                }
                if (k == 0) continue;
                pos += k;
                ++reps;
                accepted = true;
            } else {
                // Nothing is handed on while the alternative may still be dropped, so the
                // held violations from `before` on are exactly its own.
                ++speculative_;
                std::size_t before = out_.size();
                std::size_t consumed = 0;
                if (const auto* seq = std::get_if<ParticleKindSequence>(&p->kind)) {
                    consumed = validate_sequence(c.subspan(pos), pointers(seq->particles), min, max,
                                                 parent);
                } else {
                    const auto& ch = std::get<ParticleKindChoice>(p->kind);
                    consumed =
                        validate_choice(c.subspan(pos), pointers(ch.particles), min, max, parent);
                }
                --speculative_;
                if (consumed == 0) {
                    // The alternative consumed nothing, so its held findings are discarded and the
                    // next alternative is tried.
                    out_.resize(before);
                    continue;
                }
                // An alternative that consumed something keeps its findings, handed on now unless
                // an outer alternative is still open.
                flush();
                pos += consumed;
                ++reps;
                accepted = true;
            }
            if (accepted) break;
        }
        // A child no alternative accepts is a finding only while the choice is short of its
        // minimum. Either way the choice stops, and the caller reports the rest.
        if (!accepted) {
            if (reps < ch_min)
                finding(c[pos], fmt::format("Element '{}' does not match any choice alternative",
                                            local_name(c[pos])));
            break;
        }
    }
    return pos;
}

void ContentValidator::validate_all(Children c, const std::vector<Particle>& particles,
                                    NodeId parent) {
    // seen matters only for element particles. Wildcards may take any number of children, and a
    // wildcard with a minimum is never reported as missing.
    std::vector<bool> seen(particles.size(), false);
    for (NodeId x : c) {
        bool accepted = false;
        // Each child goes to the first particle that matches it. A particle's maxOccurs is not
        // read.
        for (std::size_t i = 0; i < particles.size() && !accepted; ++i) {
            const Particle& p = particles[i];
            if (const auto* element = std::get_if<ParticleKindElement>(&p.kind)) {
                const ElementDecl* target = nullptr;
                if (element_matches(x, element->decl))
                    target = &element->decl;
                else
                    target = element_matches_with_substitution(local_name(x), element_namespace(x),
                                                               element->decl);
                if (!target) continue;
                accepted = true;
                // A second match for the same particle is reported and is not validated again.
                if (seen[i]) {
                    finding(x, fmt::format("Duplicate element '{}' in all group", local_name(x)));
                } else {
                    seen[i] = true;
                    validate_element(x, *target);
                }
            } else if (const auto* any = std::get_if<ParticleKindAny>(&p.kind)) {
                if (!wildcard_allows_namespace(any->wildcard.namespace_constraint,
                                               element_namespace(x)))
                    continue;
                accepted = true;
                seen[i] = true;
                take_by_wildcard(x, any->wildcard);
            }
        }
        if (!accepted)
            finding(x, fmt::format("Unexpected element '{}' in all group", local_name(x)));
    }
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const auto* element = std::get_if<ParticleKindElement>(&particles[i].kind);
        if (!element || particles[i].min_occurs == 0 || seen[i]) continue;
        missing_finding(
            parent,
            fmt::format("Required element '{}' is missing in all group", element->decl.name),
            element->decl.name);
    }
}

// ---------------------------------------------------------------------------------------------
// XsdValidator entry points

void XsdValidator::validate_element(const Document& doc, NodeId node, const ElementDecl& decl,
                                    std::vector<ValidationError>& out) const {
    // The temporary validator works in vector mode and is destroyed at the end of the statement.
    ContentValidator(*this, doc, out).validate_element(node, decl);
}

void validate_element(const XsdValidator& schema, const Document& doc, NodeId node,
                      const ElementDecl& decl, const ViolationSink& sink) {
    // Findings still held when validation ends are handed on by the destructor's flush.
    ContentValidator(schema, doc, sink).validate_element(node, decl);
}

// Exact key match: there is no fallback to the absent namespace here, so callers do that
// themselves.
const ElementDecl* XsdValidator::find_global_element(std::string_view local,
                                                     std::optional<std::string_view> ns) const {
    auto it = elements.find(ComponentKeyView{ns, local});
    return it == elements.end() ? nullptr : &it->second;
}

const TypeDef* XsdValidator::find_type(std::optional<std::string_view> ns,
                                       std::string_view local) const {
    auto it = types.find(ComponentKeyView{ns, local});
    return it == types.end() ? nullptr : &it->second;
}

// Matches by name, not by the identity of def. Example: with "T" defined in "urn:b" and in no
// namespace, and a different target namespace, the key with no namespace is chosen.
std::optional<ComponentKey> XsdValidator::find_type_key_by_typedef(const TypeDef& def) const {
    if (!def.name()) return std::nullopt;
    const std::string& name = *def.name();
    // Several namespaces may define the name: the target namespace is chosen first, then the
    // least key, so the choice never depends on map order.
    if (types.contains(ComponentKeyView{view(target_namespace), name}))
        return ComponentKey{target_namespace, name};
    std::optional<ComponentKey> best;
    for (const auto& [key, value] : types)
        if (key.name == name && (!best || key_less_by_name(key, *best))) best = key;
    return best;
}

void validate_children_against_global_decls(const XsdValidator& schema, const Document& doc,
                                            NodeId node, std::vector<ValidationError>& out) {
    ContentValidator(schema, doc, out).validate_children_against_global_decls(node);
}

void validate_simple_content(const XsdValidator& schema, const Document& doc, NodeId node,
                             const SimpleTypeDef& type, std::vector<ValidationError>& out) {
    ContentValidator(schema, doc, out).validate_simple_content(node, type);
}

void validate_attribute_value(const XsdValidator& schema, std::string_view value,
                              const TypeRef& type, const Document& doc, NodeId node,
                              std::vector<ValidationError>& out) {
    ContentValidator(schema, doc, out).validate_attribute_value(value, type, node);
}

bool element_has_child_elements(const Document& doc, NodeId node) {
    return detail::has_child_element(doc, node);
}

}  // namespace pelvane::xml::xsd
