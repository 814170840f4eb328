// The schema builder: three passes over the top-level declarations, then the substitution-group
// closure and the list-type passes.
#include "xml/xsd/builder.hpp"

#include <algorithm>

#include "xml/xsd/facet_resolution.hpp"
#include "xml/xsd/node_walk.hpp"

namespace pelvane::xml::xsd {

using detail::attribute;
using detail::for_each_child_element;

namespace {

// A global attribute: passes 1 and 3 read it alike.
AttributeDecl read_global_attribute(const Document& doc, NodeId node, const Element& e,
                                    const OptUri& target_namespace) {
    // Dereferenced without a check, since global_attribute calls this only after confirming that
    // the name attribute exists.
    AttributeDecl decl;
    decl.name = std::string(*attribute(e, "name"));
    if (auto type = attribute(e, "type")) {
        // The type QName is resolved with the target namespace and this node as context; the
        // TypeNames test shows how prefixed, unprefixed and unbound forms turn out.
        decl.type_ref = resolve_type_name(*type, target_namespace, doc, node);
    } else {
        // Without a type attribute the default is builtin String; only an inline simpleType child
        // that parses replaces it, so a failed parse keeps String, and with several such children
        // the last one that parses wins.
        decl.type_ref = BuiltinType::String;
        for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
            if (ce.name.local_name != "simpleType") return;
            if (auto parsed = parse_simple_type(doc, c))
                decl.type_ref = InlineTypeRef(std::move(*parsed));
        });
    }
    // Comparing the optional with "required" is false when use is absent, so an attribute defaults
    // to optional.
    decl.required = attribute(e, "use") == "required";
    if (auto d = attribute(e, "default")) decl.default_value = std::string(*d);
    return decl;
}

// Builds one named attribute group from its children in document order and stores it under the
// target namespace. References are looked up in the maps as they stand, so only pass-1 global
// attributes and attribute groups declared earlier in the document are found. The first child that
// fails to parse stops the group, and nothing is stored.
std::optional<XmlError> read_attribute_group(const Document& doc, NodeId node,
                                             const OptUri& target_namespace, XsdValidator& schema) {
    AttributeGroupDef group;
    std::optional<XmlError> error;
    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        // After an error, later children are ignored so that the first error is the one returned;
        // children outside the schema namespace are skipped.
        if (error || !is_xsd_element(ce)) return;
        std::string_view local = ce.name.local_name;
        if (local == "attribute") {
            if (auto ref = attribute(ce, "ref")) {
                // The key pairs the namespace resolved from the ref's prefix with the local part
                // after the colon.
                ComponentKey key{resolve_ref_namespace(doc, c, *ref, target_namespace),
                                 std::string(strip_prefix(*ref))};
                std::optional<std::string_view> use = attribute(ce, "use");
                auto it = schema.attributes.find(key);
                if (it != schema.attributes.end()) {
                    // A known global attribute is copied so that use applies per group; use can
                    // only raise required or prohibited, so use="optional" leaves a required
                    // global attribute required.
                    AttributeDecl copy = it->second;
                    if (use == "required")
                        copy.required = true;
                    else if (use == "prohibited")
                        copy.prohibited = true;
                    group.attributes.push_back(std::move(copy));
                } else {
                    // An unknown reference still yields a String-typed placeholder under the local
                    // name that carries the use flags.
                    AttributeDecl decl;
                    decl.name = key.name;
                    decl.type_ref = BuiltinType::String;
                    decl.required = use == "required";
                    decl.prohibited = use == "prohibited";
                    group.attributes.push_back(std::move(decl));
                }
                return;
            }
            // A local attribute without ref is parsed in full, and its failure becomes the group's
            // error.
            auto decl = parse_attribute_decl(doc, c);
            if (!decl) {
                error = std::move(decl.error());
                return;
            }
            group.attributes.push_back(std::move(*decl));
        } else if (local == "attributeGroup") {
            std::optional<std::string_view> ref = attribute(ce, "ref");
            if (!ref) return;
            ComponentKey key{resolve_ref_namespace(doc, c, *ref, target_namespace),
                             std::string(strip_prefix(*ref))};
            auto it = schema.attribute_groups.find(key);
            // Groups that are unknown or not yet read, such as those declared later in the
            // document, contribute nothing.
            if (it == schema.attribute_groups.end()) return;
            const AttributeGroupDef& other = it->second;
            // Attributes are appended as they are, with no check for duplicate names.
            group.attributes.insert(group.attributes.end(), other.attributes.begin(),
                                    other.attributes.end());
            // The first wildcard found is taken as is, and each later one is intersected with it;
            // an empty intersection leaves the group with no wildcard at all.
            if (other.wildcard) {
                if (!group.wildcard)
                    group.wildcard = other.wildcard;
                else
                    group.wildcard = AttributeWildcard::intersect(*group.wildcard, *other.wildcard);
            }
        } else if (local == "anyAttribute") {
            // A direct anyAttribute replaces any wildcard gathered from earlier references rather
            // than intersecting with it.
            group.wildcard = parse_any_attribute(ce, target_namespace);
        }
    });
    if (error) return error;
    // The name is dereferenced unchecked because the pass-2 caller only reaches here for elements
    // that have a name attribute.
    schema.attribute_groups[ComponentKey{
        target_namespace, std::string(*attribute(*doc.element(node), "name"))}] = std::move(group);
    return std::nullopt;
}

// Stores a named model group as the content of its last sequence, choice or all child, or as empty
// content when it has none. Particle parsing sees only the attribute groups and groups stored so
// far.
std::optional<XmlError> read_model_group(const Document& doc, NodeId node,
                                         const OptUri& local_element_namespace,
                                         const OptUri& target_namespace, XsdValidator& schema) {
    ContentModel content = ContentEmpty{};
    std::optional<XmlError> error;
    ReaderContext ctx{schema.attribute_groups, schema.groups, schema.block_default};
    for_each_child_element(doc, node, [&](NodeId c, const Element& ce) {
        if (error || !is_xsd_element(ce)) return;
        std::string_view local = ce.name.local_name;
        if (local != "sequence" && local != "choice" && local != "all") return;
        auto particles = parse_particles(doc, c, local_element_namespace, target_namespace, ctx);
        if (!particles) {
            error = std::move(particles.error());
            return;
        }
        // Each matching child overwrites content, so the last one wins; all keeps only its
        // particles and drops the occurrence bounds that sequence and choice read.
        if (local == "sequence")
            content =
                ContentSequence{read_min_occurs(ce), std::move(*particles), read_max_occurs(ce)};
        else if (local == "choice")
            content =
                ContentChoice{read_min_occurs(ce), std::move(*particles), read_max_occurs(ce)};
        else
            content = ContentAll{std::move(*particles)};
    });
    if (error) return error;
    schema.groups[ComponentKey{target_namespace,
                               std::string(*attribute(*doc.element(node), "name"))}] =
        std::move(content);
    return std::nullopt;
}

// Turns each element's direct head into a transitive closure, so a member is listed under its
// head, its head's head and so on. For A→B→C, A's walk adds A to B and then to C, and stops
// because C has no head; B's walk adds B to C, giving B:[A] and C:[A,B].
void close_substitution_groups(XsdValidator& schema) {
    ComponentMap<ComponentKey> head_of;
    for (const auto& [key, decl] : schema.elements)
        if (decl.substitution_group) head_of.emplace(key, *decl.substitution_group);
    for (const auto& [member, first_head] : head_of) {
        ComponentKey current = member;
        // visited holds the chain walked so far, so a cycle ends the walk. For X→Y→X, X is added
        // to Y, then to X itself, and the walk stops on meeting X again, so members of a cycle
        // list themselves.
        std::vector<ComponentKey> visited{member};
        while (true) {
            auto it = head_of.find(current);
            if (it == head_of.end()) break;
            const ComponentKey& head = it->second;
            schema.substitution_groups[head].push_back(member);
            current = head;
            // The member is pushed before this check, so a cycle that re-enters the chain above
            // the member adds it a second time to the re-entered head, and unique below removes
            // the repeat.
            if (std::find(visited.begin(), visited.end(), current) != visited.end()) break;
            visited.push_back(current);
        }
    }
    for (auto& [head, members] : schema.substitution_groups) {
        // Sorts each list with key_less_by_name, keeping walk order among ties, so that unique can
        // drop repeats that end up adjacent.
        std::stable_sort(members.begin(), members.end(), key_less_by_name);
        members.erase(std::unique(members.begin(), members.end()), members.end());
    }
}

void resolve_list_types(XsdValidator& schema) {
    // Restrictions of named lists, to a fixed point: a chain of named restrictions inherits the
    // list property whatever the order the map is visited in.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& [key, def] : schema.types) {
            SimpleTypeDef* t = def.simple();
            // Only simple restrictions not yet marked as lists are candidates. is_list only ever
            // turns on here, so each sweep that sets changed marks at least one more type, and the
            // loop ends.
            if (!t || !t->base_type_name || t->is_list) continue;
            // The base is looked up by its local name in the derived type's own namespace.
            auto it = schema.types.find(ComponentKey{key.namespace_uri, *t->base_type_name});
            if (it == schema.types.end()) continue;
            const SimpleTypeDef* base = it->second.simple();
            if (!base || !base->is_list) continue;
            t->is_list = true;
            // An item builtin that is already set is kept; otherwise the base's is taken, so a
            // chain R12→…→R1→L of int items ends with Int throughout.
            if (!t->item_builtin) t->item_builtin = base->item_builtin;
            changed = true;
        }
    }
    // Once list status is settled, a type with a named item type takes that type's base builtin
    // and facets, looked up in its own namespace. For itemType t:Item, where Item restricts int
    // with maxInclusive, item_builtin becomes Int and item_facets holds that one facet.
    for (auto& [key, def] : schema.types) {
        SimpleTypeDef* t = def.simple();
        if (!t || !t->item_type_name) continue;
        auto it = schema.types.find(ComponentKey{key.namespace_uri, *t->item_type_name});
        if (it == schema.types.end() || !it->second.simple()) continue;
        const SimpleTypeDef* item = it->second.simple();
        t->item_builtin = item->base_builtin;
        t->item_facets = item->facets;
    }
    // Each named simple type's base builtin and facets, keyed as in the type map, are handed to
    // the helpers below for list types nested inline in element declarations and complex types.
    SimpleTypeTable table;
    for (const auto& [key, def] : schema.types)
        if (const SimpleTypeDef* t = def.simple())
            table.emplace(key, std::pair{t->base_builtin, t->facets});
    for (auto& [key, decl] : schema.elements)
        resolve_inline_list_item_facets(decl.type_ref, table, schema.target_namespace);
    for (auto& [key, def] : schema.types)
        if (ComplexTypeDef* t = def.complex())
            resolve_content_model_list_item_facets(*t, table, schema.target_namespace);
}

}  // namespace

// Reads targetNamespace, elementFormDefault and blockDefault from the root element. Then it makes
// three passes over the root's schema-namespace children: named global attributes; then named
// attribute groups and model groups; then elements, types and attributes again. Finally it closes
// substitution groups and resolves list types. This order lets group references see the pass-1
// attributes, and lets declarations see every stored group.
std::expected<XsdValidator, XmlError> XsdValidator::from_schema_with_composition_state(
    const Document& doc) {
    XsdValidator schema;
    std::optional<NodeId> root = doc.document_element();
    if (!root) return std::unexpected(XmlError::validation("Schema document has no root element"));
    const Element& root_element = *doc.element(*root);
    // Without targetNamespace the namespace stays nullopt, while targetNamespace="" stores an
    // empty string, and these are different keys.
    if (auto tns = attribute(root_element, "targetNamespace"))
        schema.target_namespace = std::string(*tns);
    const OptUri& tns = schema.target_namespace;
    OptUri local_element_namespace;
    // Local element declarations get the target namespace only with
    // elementFormDefault="qualified"; otherwise they have none.
    if (attribute(root_element, "elementFormDefault") == "qualified") local_element_namespace = tns;
    if (auto block = attribute(root_element, "blockDefault")) {
        // Tokens other than extension, restriction and #all, such as substitution, are ignored.
        for (std::string_view token : detail::split_xml_whitespace(*block)) {
            if (token == "extension" || token == "#all") schema.block_default.extension = true;
            if (token == "restriction" || token == "#all") schema.block_default.restriction = true;
        }
    }

    // Runs fn on each schema-namespace child of the root in document order and returns the first
    // error; once an error is set, fn is not called again.
    auto top_level = [&](auto&& fn) {
        std::optional<XmlError> error;
        for_each_child_element(doc, *root, [&](NodeId c, const Element& ce) {
            if (!error && is_xsd_element(ce)) error = fn(c, ce);
        });
        return error;
    };
    // Top-level attributes without a name are skipped without an error, and a repeated name
    // replaces the earlier declaration.
    auto global_attribute = [&](NodeId c, const Element& ce) -> std::optional<XmlError> {
        if (ce.name.local_name == "attribute" && attribute(ce, "name")) {
            AttributeDecl decl = read_global_attribute(doc, c, ce, tns);
            // The name is copied first because decl is moved in the same statement that builds the
            // key.
            std::string name = decl.name;
            schema.attributes[ComponentKey{tns, std::move(name)}] = std::move(decl);
        }
        return std::nullopt;
    };

    if (auto error = top_level(global_attribute)) return std::unexpected(std::move(*error));
    // Unnamed attributeGroup and group elements are skipped, and every other element is ignored in
    // this pass.
    auto groups = [&](NodeId c, const Element& ce) -> std::optional<XmlError> {
        if (!attribute(ce, "name")) return std::nullopt;
        if (ce.name.local_name == "attributeGroup")
            return read_attribute_group(doc, c, tns, schema);
        if (ce.name.local_name == "group")
            return read_model_group(doc, c, local_element_namespace, tns, schema);
        return std::nullopt;
    };
    if (auto error = top_level(groups)) return std::unexpected(std::move(*error));

    // Built after pass 2 so that element and type declarations see all stored groups.
    ReaderContext ctx{schema.attribute_groups, schema.groups, schema.block_default};
    auto declarations = [&](NodeId c, const Element& ce) -> std::optional<XmlError> {
        std::string_view local = ce.name.local_name;
        if (local == "element") {
            auto decl = parse_element_decl(doc, c, tns, local_element_namespace, tns, ctx);
            // A parse failure, such as an element with ref but no name, aborts the whole build
            // with that error.
            if (!decl) return std::move(decl.error());
            std::string name = decl->name;
            schema.elements[ComponentKey{tns, std::move(name)}] = std::move(*decl);
        } else if (local == "complexType" || local == "simpleType") {
            auto def = local == "complexType"
                           ? parse_complex_type(doc, c, local_element_namespace, tns, tns, ctx)
                           : parse_simple_type(doc, c);
            if (!def) return std::move(def.error());
            // Anonymous top-level types are parsed and then dropped, so their errors still abort
            // the build; a later type with the same name, simple or complex, replaces the earlier
            // one.
            if (def->name()) {
                std::string name = *def->name();
                schema.types.insert_or_assign(ComponentKey{tns, std::move(name)}, std::move(*def));
            }
        } else {
            // Every other top-level element reaches global_attribute, which stores only named
            // attributes and ignores the rest, such as import, group and attributeGroup.
            return global_attribute(c, ce);
        }
        return std::nullopt;
    };
    if (auto error = top_level(declarations)) return std::unexpected(std::move(*error));

    // Runs after pass 3 so that every global element's substitutionGroup is known; list resolution
    // follows once all named types are stored.
    close_substitution_groups(schema);
    resolve_list_types(schema);
    return schema;
}

}  // namespace pelvane::xml::xsd
