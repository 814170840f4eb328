// The list-item pass over inline types, their content models and particles.
#include "xml/xsd/facet_resolution.hpp"

namespace pelvane::xml::xsd {

// Only inline type definitions are touched; a named type reference returns at once. For an inline
// list type with a named item type, the item's built-in and facets are copied from the table,
// looked up under the target namespace. A name missing from the table leaves the definition
// unchanged.
void resolve_inline_list_item_facets(TypeRef& type_ref, const SimpleTypeTable& table,
                                     const std::optional<std::string>& target_namespace) {
    auto* inline_ref = std::get_if<InlineTypeRef>(&type_ref);
    if (!inline_ref) return;
    TypeDef& def = inline_ref->def();
    if (SimpleTypeDef* simple = def.simple()) {
        if (!simple->is_list || !simple->item_type_name) return;
        auto it = table.find(ComponentKey{target_namespace, *simple->item_type_name});
        if (it == table.end()) return;
        simple->item_builtin = it->second.first;
        simple->item_facets = it->second.second;
        return;
    }
    // A definition that is not simple is walked as a complex type, reaching inline types nested in
    // its particles.
    resolve_content_model_list_item_facets(*def.complex(), table, target_namespace);
}

void resolve_content_model_list_item_facets(ComplexTypeDef& type, const SimpleTypeTable& table,
                                            const std::optional<std::string>& target_namespace) {
    // Content other than a sequence, choice or all group is left alone.
    if (auto* seq = std::get_if<ContentSequence>(&type.content))
        resolve_particles_list_item_facets(seq->particles, table, target_namespace);
    else if (auto* choice = std::get_if<ContentChoice>(&type.content))
        resolve_particles_list_item_facets(choice->particles, table, target_namespace);
    else if (auto* all = std::get_if<ContentAll>(&type.content))
        resolve_particles_list_item_facets(all->particles, table, target_namespace);
}

void resolve_particles_list_item_facets(std::vector<Particle>& particles,
                                        const SimpleTypeTable& table,
                                        const std::optional<std::string>& target_namespace) {
    // Recurses into nested sequence and choice groups. Element particles have their inline type
    // resolved, which leads back here for a nested complex type. Other particle kinds are skipped.
    for (Particle& p : particles) {
        if (auto* element = std::get_if<ParticleKindElement>(&p.kind))
            resolve_inline_list_item_facets(element->decl.type_ref, table, target_namespace);
        else if (auto* seq = std::get_if<ParticleKindSequence>(&p.kind))
            resolve_particles_list_item_facets(seq->particles, table, target_namespace);
        else if (auto* choice = std::get_if<ParticleKindChoice>(&p.kind))
            resolve_particles_list_item_facets(choice->particles, table, target_namespace);
    }
}

}  // namespace pelvane::xml::xsd
