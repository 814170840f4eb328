// Declaration readers for the supported subset of XSD 1.0. Lenient: unsupported constructs and
// unresolvable references are ignored; only a handful of structural faults are errors.
#include "xml/xsd/parser.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "xml/namespace.hpp"
#include "xml/xsd/facet_reading.hpp"
#include "xml/xsd/node_walk.hpp"

namespace pelvane::xml::xsd {

using detail::attribute;
using detail::for_each_child_element;
using detail::split_xml_whitespace;

namespace {

// Makes an owning std::string from a view, so the stored declarations do not depend on how long
// the viewed characters live.
std::string str(std::string_view v) {
    return std::string(v);
}

// Splits at the first colon only. For example, "xs:int" gives ("xs", "int") and "a:b:c" gives
// ("a", "b:c"). Text with no colon gives an empty prefix and the whole text as the local part, so
// ":int" and "int" both report an empty prefix.
std::pair<std::string_view, std::string_view> split_first_colon(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return {{}, text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// ASCII digits with an optional leading "+", no white space, no overflow of 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view text) {
    // A lone "+" becomes empty here and is rejected on the next line. A sign appearing after the
    // first character fails the digit loop.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Only digits reach from_chars, so "-3", " 5" and "12a" have already been rejected. "007"
    // reads as 7. A value above 64 bits, such as 18446744073709551616, makes from_chars report
    // result_out_of_range and yields nullopt.
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Decides the two block flags for an element or complex type. With no block attribute, both flags
// are copied from the schema-wide defaults. With the attribute present, even as an empty string,
// the defaults are ignored and only the listed tokens set flags.
void read_block(const Element& e, BlockDefault defaults, bool& extension, bool& restriction) {
    std::optional<std::string_view> block = attribute(e, "block");
    if (!block) {
        extension = defaults.extension;
        restriction = defaults.restriction;
        return;
    }
    // Resetting first makes an explicit attribute replace the defaults instead of adding to them.
    // For example, block="restriction" with both defaults set gives extension=false and
    // restriction=true. Unknown tokens are skipped.
    extension = restriction = false;
    for (std::string_view token : split_xml_whitespace(*block)) {
        if (token == "extension") extension = true;
        if (token == "restriction") restriction = true;
        if (token == "#all") extension = restriction = true;
    }
}

// Only the exact text "true" counts. An absent attribute compares nullopt with "true" and gives
// false, and so do "1" and "TRUE".
bool flag(const Element& e, std::string_view name) {
    return attribute(e, name) == "true";
}

XmlError reader_error(std::string_view message) {
    return XmlError::validation(str(message));
}

// Builds the lookup key for a ref attribute. The namespace comes from resolve_ref_namespace at the
// referencing node, and the name is the text after the first colon. For example, "p:addr" gives
// (URI bound to p, "addr"), while "addr" gives (default_namespace, "addr").
ComponentKey ref_key(const Document& doc, NodeId node, std::string_view ref,
                     const OptUri& default_namespace) {
    return ComponentKey{resolve_ref_namespace(doc, node, ref, default_namespace),
                        str(strip_prefix(ref))};
}

// Adds a group's or a type's attribute-group reference: copies of its attributes, and its
// wildcard intersected with the one held so far.
void add_attribute_group(const AttributeGroupDef& group, std::vector<AttributeDecl>& attributes,
                         std::optional<AttributeWildcard>& wildcard) {
    // Attributes are appended in the group's order and are not checked against ones already held.
    // A group without a wildcard leaves the current wildcard untouched. The first wildcard seen is
    // copied, and every later one narrows it by intersection.
    attributes.insert(attributes.end(), group.attributes.begin(), group.attributes.end());
    if (!group.wildcard) return;
    if (!wildcard)
        wildcard = group.wildcard;
    else
        wildcard = AttributeWildcard::intersect(*wildcard, *group.wildcard);
}

}  // namespace

namespace detail {

// Turns one facet child into a Facet. Unknown facet names are dropped. The five count facets are
// dropped when their value fails read_unsigned, so maxLength="-1" or "ten" adds nothing. Pattern
// and range facets keep the raw text for whoever compares values later.
void add_facet(std::vector<Facet>& facets, std::string_view local, std::string_view value) {
    auto count = [&]() { return read_unsigned(value); };
    if (local == "minLength" || local == "maxLength" || local == "length" ||
        local == "totalDigits" || local == "fractionDigits") {
        // One read serves all five count facets; exactly one of the following comparisons matches.
        std::optional<std::uint64_t> n = count();
        if (!n) return;
        if (local == "minLength") facets.push_back(facet::MinLength{*n});
        if (local == "maxLength") facets.push_back(facet::MaxLength{*n});
        if (local == "length") facets.push_back(facet::Length{*n});
        if (local == "totalDigits") facets.push_back(facet::TotalDigits{*n});
        if (local == "fractionDigits") facets.push_back(facet::FractionDigits{*n});
    } else if (local == "pattern") {
        facets.push_back(facet::Pattern{str(value)});
    } else if (local == "minInclusive") {
        facets.push_back(facet::MinInclusive{str(value)});
    } else if (local == "maxInclusive") {
        facets.push_back(facet::MaxInclusive{str(value)});
    } else if (local == "minExclusive") {
        facets.push_back(facet::MinExclusive{str(value)});
    } else if (local == "maxExclusive") {
        facets.push_back(facet::MaxExclusive{str(value)});
    } else if (local == "enumeration") {
        // Enumeration values are merged into the first Enumeration already in the vector. For
        // example, enumeration "a" then "b" gives one facet holding {"a", "b"} instead of two
        // facets.
        for (Facet& f : facets) {
            if (auto* e = std::get_if<facet::Enumeration>(&f)) {
                e->values.push_back(str(value));
                return;
            }
        }
        facets.push_back(facet::Enumeration{{str(value)}});
    } else if (local == "whiteSpace") {
        // Any value other than "replace" or "collapse" gives Preserve, including an empty or
        // misspelled value.
        WhitespaceMode mode = value == "replace"    ? WhitespaceMode::Replace
                              : value == "collapse" ? WhitespaceMode::Collapse
                                                    : WhitespaceMode::Preserve;
        facets.push_back(facet::WhiteSpace{mode});
    }
}

}  // namespace detail

std::optional<BuiltinType> parse_builtin_type(std::string_view local_name) {
    return builtin_from_xsd_name(local_name);
}

// For example, "xs:int" gives "int", "int" stays "int", and "a:b:c" gives "b:c".
std::string_view strip_prefix(std::string_view text) {
    return split_first_colon(text).second;
}

// Accepts the XSD namespace URI. It also accepts the prefixes xs and xsd whatever URI those
// prefixes carry, so an element with either prefix passes even when its namespace is not set.
bool is_xsd_element(const Element& e) {
    if (e.name.namespace_uri && *e.name.namespace_uri == kXsdNamespace) return true;
    return e.name.prefix && (*e.name.prefix == "xs" || *e.name.prefix == "xsd");
}

// An absent or unreadable value gives the default 1. For example, "0" gives 0 and "abc" gives 1.
std::uint64_t read_min_occurs(const Element& e) {
    std::optional<std::string_view> v = attribute(e, "minOccurs");
    if (!v) return 1;
    return read_unsigned(*v).value_or(1);
}

// Only the exact text "unbounded" is unbounded. "5" gives bounded 5, and an absent or unreadable
// value gives bounded 1.
MaxOccurs read_max_occurs(const Element& e) {
    std::optional<std::string_view> v = attribute(e, "maxOccurs");
    if (!v) return MaxOccurs::bounded(1);
    if (*v == "unbounded") return MaxOccurs::unbounded_value();
    return MaxOccurs::bounded(read_unsigned(*v).value_or(1));
}

// Resolves a type attribute in three ways. The prefixes xs and xsd try the built-in table first
// and otherwise name a type in the XSD namespace. An unprefixed name also tries the built-ins
// first, so type="string" is the built-in even under a default namespace, while "Address" becomes
// a named type in default_namespace. Any other prefix is looked up through ancestors.
TypeRef resolve_type_name(std::string_view qname, const OptUri& default_namespace,
                          const Document& doc, NodeId node) {
    auto [prefix, local] = split_first_colon(qname);
    if (prefix == "xs" || prefix == "xsd") {
        if (auto b = parse_builtin_type(local)) return *b;
        return NamedTypeRef{str(local), str(kXsdNamespace)};
    }
    if (prefix.empty()) {
        if (auto b = parse_builtin_type(local)) return *b;
        return NamedTypeRef{str(local), default_namespace};
    }
    // Any other prefix: the nearest declaration of it; built-in names are not consulted.
    const auto& nodes = doc.nodes();
    // The walk starts at node itself and climbs through parents. An out-of-range node starts with
    // no id, so the loop is skipped and the fallback below applies.
    for (OptNodeId cur = node < nodes.size() ? OptNodeId(node) : OptNodeId();
         cur && *cur < nodes.size(); cur = nodes[*cur].parent) {
        const Element* e = doc.element(*cur);
        if (!e) continue;
        // Within one element, the first matching declaration is returned. The nearest element that
        // declares the prefix wins over its ancestors.
        for (const NamespaceDeclaration& d : e->namespace_declarations)
            if (d.prefix == prefix) return NamedTypeRef{str(local), str(d.uri)};
    }
    // A prefix declared nowhere falls back to default_namespace instead of failing. For example,
    // "q:T" with q unbound gives ("T", default_namespace).
    return NamedTypeRef{str(local), default_namespace};
}

// An unprefixed reference takes default_namespace. A prefixed one is resolved by a
// NamespaceResolver built for the node. Unlike resolve_type_name, an unbound prefix here gives no
// namespace at all instead of the default.
OptUri resolve_ref_namespace(const Document& doc, NodeId node, std::string_view qname,
                             const OptUri& default_namespace) {
    std::size_t colon = qname.find(':');
    if (colon == std::string_view::npos) return default_namespace;
    NamespaceResolver resolver = build_resolver_for_node(doc, node);
    std::optional<std::string_view> uri = resolver.resolve(qname.substr(0, colon));
    if (!uri) return std::nullopt;
    return str(*uri);
}

// Reads the wildcard of both anyAttribute and element-level any. processContents is Strict unless
// it is exactly "skip" or "lax".
AttributeWildcard parse_any_attribute(const Element& e, const OptUri& target_namespace) {
    AttributeWildcard w;
    std::optional<std::string_view> pc = attribute(e, "processContents");
    w.process_contents = pc == "skip"  ? ProcessContents::Skip
                         : pc == "lax" ? ProcessContents::Lax
                                       : ProcessContents::Strict;
    using Kind = NamespaceConstraint::Kind;
    std::optional<std::string_view> ns = attribute(e, "namespace");
    // An absent namespace attribute means any namespace, the same as "##any".
    if (!ns || *ns == "##any") {
        w.namespace_constraint = {Kind::Any, std::nullopt, {}};
    } else if (*ns == "##other") {
        w.namespace_constraint = {Kind::Other, target_namespace, {}};
    } else if (*ns == "##local") {
        w.namespace_constraint = {Kind::Local, std::nullopt, {}};
    } else if (*ns == "##targetNamespace") {
        w.namespace_constraint = {Kind::TargetNamespace, target_namespace, {}};
    } else {
        // A token list other than the four keywords. For example, with target namespace T,
        // "##targetNamespace ns1" gives the list {T, "ns1"}. Without a target namespace the
        // keyword token is dropped. Other tokens, including "##local" inside a list, are stored as
        // written.
        w.namespace_constraint.kind = Kind::List;
        for (std::string_view token : split_xml_whitespace(*ns)) {
            if (token == "##targetNamespace") {
                if (target_namespace) w.namespace_constraint.list.push_back(*target_namespace);
            } else {
                w.namespace_constraint.list.push_back(str(token));
            }
        }
    }
    return w;
}

// name takes precedence over ref. A ref keeps only its local part, so its prefix and namespace are
// discarded. A declaration with neither attribute is one of the few structural errors.
std::expected<AttributeDecl, XmlError> parse_attribute_decl(const Document& doc, NodeId node) {
    const Element* e = doc.element(node);
    if (!e) return std::unexpected(reader_error("Expected element node for attribute declaration"));
    AttributeDecl decl;
    if (auto name = attribute(*e, "name")) {
        decl.name = str(*name);
    } else if (auto ref = attribute(*e, "ref")) {
        decl.name = str(strip_prefix(*ref));
    } else {
        return std::unexpected(
            reader_error("Attribute declaration missing 'name' or 'ref' attribute"));
    }
    if (auto type = attribute(*e, "type")) {
        // No default namespace is passed, so an unprefixed non-built-in type such as "Code"
        // resolves to a named type with no namespace.
        decl.type_ref = resolve_type_name(*type, std::nullopt, doc, node);
    } else {
        // Only the first XSD simpleType child is parsed. If it fails, the error is returned. With
        // neither a type attribute nor a simpleType child, type_ref keeps its default value.
        std::optional<std::expected<TypeDef, XmlError>> inline_type;
        for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
            if (!inline_type && is_xsd_element(ce) && ce.name.local_name == "simpleType")
                inline_type = parse_simple_type(doc, c);
        });
        if (inline_type) {
            if (!*inline_type) return std::unexpected(std::move(inline_type->error()));
            decl.type_ref = InlineTypeRef(std::move(**inline_type));
        }
    }
    // An absent use, or "optional", leaves both required and prohibited false.
    std::optional<std::string_view> use = attribute(*e, "use");
    decl.required = use == "required";
    decl.prohibited = use == "prohibited";
    if (auto d = attribute(*e, "default")) decl.default_value = str(*d);
    return decl;
}

// A missing name leaves the type anonymous. Children are matched by local name only, without the
// XSD namespace test. Children other than list and restriction, such as union, are ignored.
std::expected<TypeDef, XmlError> parse_simple_type(const Document& doc, NodeId node) {
    const Element* e = doc.element(node);
    if (!e) return std::unexpected(reader_error("Expected element node for simpleType"));
    SimpleTypeDef def;
    if (auto name = attribute(*e, "name")) def.name = str(*name);
    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        std::string_view local = ce.name.local_name;
        // For a list, only itemType is read. A named item type records its local name, drops its
        // prefix, and sets item_builtin to String. The return skips the facet pass, so facets are
        // read only under restriction.
        if (local == "list") {
            def.is_list = true;
            if (auto item = attribute(ce, "itemType")) {
                std::string_view item_local = strip_prefix(*item);
                if (auto b = parse_builtin_type(item_local)) {
                    def.item_builtin = *b;
                } else {
                    def.item_type_name = str(item_local);
                    def.item_builtin = BuiltinType::String;
                }
            }
            return;
        }
        if (local != "restriction") return;
        if (auto base = attribute(ce, "base")) {
            // The colon test is kept separate from the prefix because ":NMTOKENS" has an empty
            // prefix but still has a colon.
            bool has_colon = base->find(':') != std::string_view::npos;
            auto [prefix, base_local] = split_first_colon(*base);
            static constexpr std::array<std::pair<std::string_view, BuiltinType>, 3> kListBases{{
                {"NMTOKENS", BuiltinType::NMTOKEN},
                {"IDREFS", BuiltinType::IDREF},
                {"ENTITIES", BuiltinType::ENTITY},
            }};
            // Cases traced: "xs:NMTOKENS" or plain "NMTOKENS" gives a list of NMTOKEN. "xs:int"
            // gives built-in int. "xs:unknown" gives base String. Plain "int" gives the built-in.
            // Plain "Foo" gives base_type_name "Foo". Any other prefix keeps only the local part
            // as a named base, so "p:string" names a type "string" rather than the built-in.
            bool xs_prefix = has_colon && (prefix == "xs" || prefix == "xsd");
            bool list_base = false;
            for (const auto& [list_name, item] : kListBases)
                if (base_local == list_name) list_base = true;
            if (xs_prefix || (!has_colon && list_base)) {
                for (const auto& [list_name, item] : kListBases) {
                    if (base_local == list_name) {
                        def.is_list = true;
                        def.item_builtin = item;
                    }
                }
                // A list base also sets base_builtin to the built-in named by the base, or String
                // if the table does not know that name.
                def.base_builtin = parse_builtin_type(base_local).value_or(BuiltinType::String);
            } else if (!has_colon) {
                if (auto b = parse_builtin_type(base_local))
                    def.base_builtin = *b;
                else
                    def.base_type_name = str(base_local);
            } else {
                def.base_type_name = str(base_local);
            }
        } else {
            // Without a base attribute, the first nested XSD simpleType supplies the base. Only
            // its list flag, base built-in and item fields are copied; its name, facets and
            // base_type_name are not. If that nested type fails to parse, no error is reported and
            // these fields stay unset.
            std::optional<NodeId> inner;
            for_each_child_element(doc, c, [&](NodeId ic, const Element& ie) {
                if (!inner && is_xsd_element(ie) && ie.name.local_name == "simpleType") inner = ic;
            });
            if (inner) {
                if (auto parsed = parse_simple_type(doc, *inner)) {
                    const SimpleTypeDef& s = *parsed->simple();
                    def.is_list = s.is_list;
                    def.base_builtin = s.base_builtin;
                    def.item_builtin = s.item_builtin;
                    def.item_type_name = s.item_type_name;
                }
            }
        }
        // Every child of the restriction is offered as a facet, whatever its namespace. Names that
        // are not facets, such as the nested simpleType, fall through add_facet. A missing value
        // is passed as empty text.
        for_each_child_element(doc, c, [&](NodeId, const Element& fe) {
            std::string_view value = attribute(fe, "value").value_or("");
            detail::add_facet(def.facets, fe.name.local_name, value);
        });
    });
    return TypeDef{std::move(def)};
}

std::expected<std::vector<Particle>, XmlError> parse_particles(
    const Document& doc, NodeId node, const OptUri& local_element_namespace,
    const OptUri& target_namespace, const ReaderContext& ctx) {
    // Error handling: the first failing child sets error, later children are skipped by the check
    // on entry, and the particles collected so far are discarded.
    std::vector<Particle> out;
    std::optional<XmlError> error;
    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        if (error || !is_xsd_element(ce)) return;
        // Occurrence bounds are read for every XSD child before dispatch, including kinds that are
        // then ignored.
        std::uint64_t min = read_min_occurs(ce);
        MaxOccurs max = read_max_occurs(ce);
        std::string_view local = ce.name.local_name;
        if (local == "element") {
            // A reference is not resolved against global declarations here. It becomes a
            // placeholder typed AnyType, with the block flags taken from the schema defaults. An
            // unprefixed ref takes the target namespace.
            if (auto ref = attribute(ce, "ref")) {
                ElementDecl decl;
                decl.name = str(strip_prefix(*ref));
                decl.namespace_uri = resolve_ref_namespace(doc, c, *ref, target_namespace);
                decl.type_ref = BuiltinType::AnyType;
                decl.min_occurs = min;
                decl.max_occurs = max;
                decl.block_extension = ctx.block_default.extension;
                decl.block_restriction = ctx.block_default.restriction;
                decl.is_reference = true;
                out.push_back(Particle{ParticleKindElement{std::move(decl)}, min, max});
                return;
            }
            // local_element_namespace is passed as both the default and the local namespace, so
            // nested elements keep the same unqualified namespace. target_namespace is still used
            // by form="qualified".
            auto decl = parse_element_decl(doc, c, local_element_namespace, local_element_namespace,
                                           target_namespace, ctx);
            if (!decl) {
                error = std::move(decl.error());
                return;
            }
            out.push_back(Particle{ParticleKindElement{std::move(*decl)}, min, max});
        } else if (local == "sequence" || local == "choice") {
            // Nested compositors recurse with the same namespaces. A nested error stops this level
            // too.
            auto nested = parse_particles(doc, c, local_element_namespace, target_namespace, ctx);
            if (!nested) {
                error = std::move(nested.error());
                return;
            }
            if (local == "sequence")
                out.push_back(Particle{ParticleKindSequence{std::move(*nested)}, min, max});
            else
                out.push_back(Particle{ParticleKindChoice{std::move(*nested)}, min, max});
        } else if (local == "group") {
            std::optional<std::string_view> ref = attribute(ce, "ref");
            if (!ref) return;
            // A missing ref or an unknown group is skipped silently. A found group's particles are
            // copied and wrapped with the reference's own minOccurs and maxOccurs, not the
            // group's. An all group is flattened into a sequence particle.
            auto it = ctx.groups.find(ref_key(doc, c, *ref, target_namespace));
            if (it == ctx.groups.end()) return;
            if (const auto* seq = std::get_if<ContentSequence>(&it->second))
                out.push_back(Particle{ParticleKindSequence{seq->particles}, min, max});
            else if (const auto* all = std::get_if<ContentAll>(&it->second))
                out.push_back(Particle{ParticleKindSequence{all->particles}, min, max});
            else if (const auto* choice = std::get_if<ContentChoice>(&it->second))
                out.push_back(Particle{ParticleKindChoice{choice->particles}, min, max});
        } else if (local == "any") {
            out.push_back(
                Particle{ParticleKindAny{parse_any_attribute(ce, target_namespace)}, min, max});
        }
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
}

// Element references are handled by the caller, so a missing name is an error here. The form
// attribute chooses the namespace: "qualified" gives target_namespace, "unqualified" gives none,
// and anything else, including absence, gives default_namespace.
std::expected<ElementDecl, XmlError> parse_element_decl(const Document& doc, NodeId node,
                                                        const OptUri& default_namespace,
                                                        const OptUri& local_element_namespace,
                                                        const OptUri& target_namespace,
                                                        const ReaderContext& ctx) {
    const Element* e = doc.element(node);
    if (!e) return std::unexpected(reader_error("Expected element node for element declaration"));
    std::optional<std::string_view> name = attribute(*e, "name");
    if (!name) return std::unexpected(reader_error("Element declaration missing 'name' attribute"));
    ElementDecl decl;
    decl.name = str(*name);
    std::optional<std::string_view> form = attribute(*e, "form");
    decl.namespace_uri = form == "qualified"     ? target_namespace
                         : form == "unqualified" ? OptUri()
                                                 : default_namespace;
    decl.min_occurs = read_min_occurs(*e);
    decl.max_occurs = read_max_occurs(*e);
    decl.nillable = flag(*e, "nillable");
    if (auto fixed = attribute(*e, "fixed")) decl.fixed = str(*fixed);
    read_block(*e, ctx.block_default, decl.block_extension, decl.block_restriction);

    std::optional<XmlError> error;
    if (auto type = attribute(*e, "type")) {
        // Unprefixed type names that are not built-ins resolve into target_namespace.
        decl.type_ref = resolve_type_name(*type, target_namespace, doc, node);
    } else {
        decl.type_ref = BuiltinType::AnyType;
        // Each XSD complexType or simpleType child replaces type_ref, so with several such
        // children the last one wins. The caller's default namespace becomes the context namespace
        // for an inline complex type's attribute wildcards and attribute groups.
        for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
            if (error || !is_xsd_element(ce)) return;
            std::optional<std::expected<TypeDef, XmlError>> parsed;
            if (ce.name.local_name == "complexType")
                parsed = parse_complex_type(doc, c, local_element_namespace, default_namespace,
                                            target_namespace, ctx);
            else if (ce.name.local_name == "simpleType")
                parsed = parse_simple_type(doc, c);
            if (!parsed) return;
            if (!*parsed) {
                error = std::move(parsed->error());
                return;
            }
            decl.type_ref = InlineTypeRef(std::move(**parsed));
        });
    }
    if (error) return std::unexpected(std::move(*error));

    // An unprefixed group name takes target_namespace. A prefix is looked up only in declarations
    // on this element itself, not its ancestors, and falls back to target_namespace. For example,
    // "p:head" with p declared only on the schema element gives (target_namespace, "head").
    if (auto group = attribute(*e, "substitutionGroup")) {
        std::size_t colon = group->find(':');
        if (colon == std::string_view::npos) {
            decl.substitution_group = ComponentKey{target_namespace, str(*group)};
        } else {
            std::string_view prefix = group->substr(0, colon);
            OptUri uri = target_namespace;
            for (const NamespaceDeclaration& d : e->namespace_declarations)
                if (d.prefix == prefix) {
                    uri = str(d.uri);
                    break;
                }
            decl.substitution_group = ComponentKey{uri, str(group->substr(colon + 1))};
        }
    }
    decl.is_abstract = flag(*e, "abstract");

    // Collects key, unique and keyref children. A missing name becomes empty, and refer keeps only
    // its local part. A later selector replaces an earlier one, fields keep document order, and a
    // constraint is kept even without a selector.
    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        if (!is_xsd_element(ce)) return;
        std::string_view local = ce.name.local_name;
        IdentityConstraint ic;
        if (local == "key")
            ic.kind = IdentityConstraintKind::Key;
        else if (local == "unique")
            ic.kind = IdentityConstraintKind::Unique;
        else if (local == "keyref")
            ic.kind = IdentityConstraintKind::KeyRef;
        else
            return;
        ic.name = str(attribute(ce, "name").value_or(""));
        if (auto refer = attribute(ce, "refer")) ic.refer = str(strip_prefix(*refer));
        for_each_child_element(doc, c, [&](NodeId, const Element& pe) {
            if (!is_xsd_element(pe)) return;
            if (pe.name.local_name == "selector")
                ic.selector = str(attribute(pe, "xpath").value_or(""));
            else if (pe.name.local_name == "field")
                ic.fields.push_back(str(attribute(pe, "xpath").value_or("")));
        });
        decl.identity_constraints.push_back(std::move(ic));
    });
    return decl;
}

// Children are read in document order, and later content children overwrite def.content. Attribute
// declarations from direct children and from derivations accumulate in one list.
std::expected<TypeDef, XmlError> parse_complex_type(const Document& doc, NodeId node,
                                                    const OptUri& local_element_namespace,
                                                    const OptUri& context_namespace,
                                                    const OptUri& target_namespace,
                                                    const ReaderContext& ctx) {
    const Element* e = doc.element(node);
    if (!e) return std::unexpected(reader_error("Expected element node for complexType"));
    ComplexTypeDef def;
    if (auto name = attribute(*e, "name")) def.name = str(*name);
    def.mixed = flag(*e, "mixed");
    read_block(*e, ctx.block_default, def.block_extension, def.block_restriction);

    // Shared by all the helper lambdas below. Once set, it stops every later child at each nesting
    // level.
    std::optional<XmlError> error;
    // A sequence or choice child: the content becomes it, with its occurrence values.
    auto read_compositor = [&](NodeId c, const Element& ce) {
        auto particles = parse_particles(doc, c, local_element_namespace, target_namespace, ctx);
        if (!particles) {
            error = std::move(particles.error());
            return;
        }
        if (ce.name.local_name == "sequence")
            def.content =
                ContentSequence{read_min_occurs(ce), std::move(*particles), read_max_occurs(ce)};
        else
            def.content =
                ContentChoice{read_min_occurs(ce), std::move(*particles), read_max_occurs(ce)};
    };
    auto read_attribute = [&](NodeId c) {
        auto attr = parse_attribute_decl(doc, c);
        if (!attr) {
            error = std::move(attr.error());
            return;
        }
        def.attributes.push_back(std::move(*attr));
    };
    // The key is recorded even when the group is unknown, so the reference survives for later
    // resolution. Attributes and the wildcard are merged only when the group is found.
    auto read_group_ref = [&](NodeId c, const Element& ce,
                              std::optional<AttributeWildcard>& wildcard) {
        std::optional<std::string_view> ref = attribute(ce, "ref");
        if (!ref) return;
        // Attribute group references resolve unprefixed names against the context namespace,
        // whereas model group references below use target_namespace.
        ComponentKey key = ref_key(doc, c, *ref, context_namespace);
        auto it = ctx.attribute_groups.find(key);
        def.attribute_group_refs.push_back(std::move(key));
        if (it != ctx.attribute_groups.end())
            add_attribute_group(it->second, def.attributes, wildcard);
    };

    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        if (error || !is_xsd_element(ce)) return;
        std::string_view local = ce.name.local_name;
        if (local == "sequence" || local == "choice") {
            read_compositor(c, ce);
        } else if (local == "all") {
            auto particles =
                parse_particles(doc, c, local_element_namespace, target_namespace, ctx);
            if (!particles) {
                error = std::move(particles.error());
                return;
            }
            def.content = ContentAll{std::move(*particles)};
        } else if (local == "group") {
            std::optional<std::string_view> ref = attribute(ce, "ref");
            if (!ref) return;
            ComponentKey key = ref_key(doc, c, *ref, target_namespace);
            auto it = ctx.groups.find(key);
            // The group's content is copied as a whole with the group's own occurrence values. An
            // unknown group leaves content unchanged but still records group_ref.
            if (it != ctx.groups.end()) def.content = it->second;
            def.group_ref = std::move(key);
        } else if (local == "attribute") {
            read_attribute(c);
        } else if (local == "anyAttribute") {
            // Several anyAttribute children narrow one another by intersection.
            AttributeWildcard w = parse_any_attribute(ce, context_namespace);
            if (!def.attribute_wildcard)
                def.attribute_wildcard = std::move(w);
            else
                def.attribute_wildcard = AttributeWildcard::intersect(*def.attribute_wildcard, w);
        } else if (local == "attributeGroup") {
            read_group_ref(c, ce, def.attribute_wildcard);
        } else if (local == "simpleContent" || local == "complexContent") {
            // Handles every extension or restriction under simpleContent or complexContent. The
            // derivation and base are read before the children, so a nested sequence or choice
            // read afterwards replaces the ContentSimple set from the base, even under
            // complexContent.
            for_each_child_element(doc, c, [&](NodeId d, const Element& de) {
                if (error || !is_xsd_element(de)) return;
                std::string_view kind = de.name.local_name;
                if (kind != "extension" && kind != "restriction") return;
                def.derivation =
                    kind == "extension" ? Derivation::Extension : Derivation::Restriction;
                if (auto base = attribute(de, "base")) {
                    TypeRef t = resolve_type_name(*base, target_namespace, doc, d);
                    // Only a named base is recorded as base_type; a built-in base is kept only
                    // inside the content.
                    if (const auto* named = std::get_if<NamedTypeRef>(&t))
                        def.base_type = ComponentKey{named->namespace_uri, named->name};
                    def.content = ContentSimple{std::move(t)};
                }
                // Inside a derivation, anyAttribute assigns rather than intersects. An
                // anyAttribute placed after an attributeGroup therefore discards the group's
                // wildcard, while a group placed after an anyAttribute narrows it.
                std::optional<AttributeWildcard> derivation_wildcard;
                for_each_child_element(doc, d, [&](NodeId g, const Element& ge) {
                    if (error || !is_xsd_element(ge)) return;
                    std::string_view gl = ge.name.local_name;
                    if (gl == "attribute")
                        read_attribute(g);
                    else if (gl == "anyAttribute")
                        derivation_wildcard = parse_any_attribute(ge, context_namespace);
                    else if (gl == "attributeGroup")
                        read_group_ref(g, ge, derivation_wildcard);
                    else if (gl == "sequence" || gl == "choice")
                        read_compositor(g, ge);
                });
                // Unconditionally replaces any wildcard gathered from direct children. A
                // derivation with no wildcard clears it.
                def.attribute_wildcard = std::move(derivation_wildcard);
            });
        }
    });
    // Any partial definition is dropped once an error was recorded at any depth.
    if (error) return std::unexpected(std::move(*error));
    return TypeDef{std::move(def)};
}

}  // namespace pelvane::xml::xsd
