// Asset-map Ids and the track files the compositions reference.
#include "core/validation/package_references.hpp"

#include <string>
#include <string_view>

#include "core/bind/record.hpp"
#include "core/bind/text.hpp"

namespace pelvane::validation {
namespace {

// Calls `visit` on each element child of `parent` whose local name is `name` (any name when
// empty).
template <typename Visit>
void for_each_child(const xml::Document& document, xml::NodeId parent, std::string_view name,
                    Visit&& visit) {
    // Walks the sibling chain from the parent's first child. Nodes that are not elements give a
    // null element and are skipped, so only element children ever reach `visit`.
    const auto& nodes = document.nodes();
    for (auto child = nodes[parent].first_child; child; child = nodes[*child].next_sibling) {
        const xml::Element* element = document.element(*child);
        if (element == nullptr) continue;
        // Matching uses the local part only, so a prefixed "cpl:Resource" and an unprefixed
        // "Resource" both match "Resource", whatever their namespace.
        const std::string_view local = bind::local_name(element->name.local_name);
        if (name.empty() || local == name) visit(*child, local);
    }
}

}  // namespace

// A set, so an Id the asset map lists twice appears once. An asset map without assets gives an
// empty set.
std::set<types::ImfUuid> asset_map_ids(const assetmap::AssetMap& asset_map) {
    std::set<types::ImfUuid> ids;
    for (const auto& asset : asset_map.asset_list.assets) ids.insert(asset.id);
    return ids;
}

std::set<types::ImfUuid> referenced_track_file_ids(const package::Package& package) {
    std::set<types::ImfUuid> ids;
    // Goes from each CPL to its segments, then to every typed sequence of each segment, then to
    // each resource of that sequence's resource list. The result is one set for the whole package,
    // so an Id used by several CPLs counts once.
    for (const auto& [key, cpl] : package.composition_playlists) {
        for (const auto& segment : cpl.segment_list.segment) {
            for (const auto& typed : segment.sequence_list.all_sequences_typed()) {
                for (const auto& resource : typed.sequence.resource_list().resource) {
                    // A resource whose track file Id is absent adds nothing.
                    if (resource.track_file_id) ids.insert(*resource.track_file_id);
                }
            }
        }
    }
    return ids;
}

std::set<types::ImfUuid> track_file_ids_of_any_sequence(const cpl::CompositionPlaylist& cpl) {
    std::set<types::ImfUuid> ids;
    // Without the CPL's source text there is nothing to read. The result is an empty set, not a
    // failure, and a parse or root failure below ends the same way.
    if (!cpl.source_xml) return ids;
    // Read as the CPL reader reads it: names by their local part, nothing after the root.
    const auto document = bind::parse_document_to_root_end(cpl.source_xml->shared());
    if (!document) return ids;
    const auto root = document->document_element();
    if (!root) return ids;
    // Each lambda handles one level and passes matching children to the lambda of the level
    // beneath it. Those lambdas are defined first because each one captures the next by reference.
    // The walk goes SegmentList, Segment, SequenceList, any child, ResourceList, Resource,
    // TrackFileId.
    auto track_file_id = [&](xml::NodeId element, std::string_view) {
        std::string text;
        if (!bind::append_element_text(*document, element, "TrackFileId", text)) return;
        // Only text that reads as a present UUID is added. Any other outcome of the read adds
        // nothing and raises no error.
        if (auto id = types::read_optional_uuid_text(text); id && *id) ids.insert(**id);
    };
    auto resource = [&](xml::NodeId element, std::string_view) {
        for_each_child(*document, element, "TrackFileId", track_file_id);
    };
    auto resource_list = [&](xml::NodeId element, std::string_view) {
        for_each_child(*document, element, "Resource", resource);
    };
    auto sequence = [&](xml::NodeId element, std::string_view name) {
        // Only marker sequences are left out, by local name. Every other child of a SequenceList
        // is searched, whatever its kind.
        if (name == "MarkerSequence") return;
        for_each_child(*document, element, "ResourceList", resource_list);
    };
    auto sequence_list = [&](xml::NodeId element, std::string_view) {
        // An empty name accepts every element child of the SequenceList.
        for_each_child(*document, element, "", sequence);
    };
    auto segment = [&](xml::NodeId element, std::string_view) {
        for_each_child(*document, element, "SequenceList", sequence_list);
    };
    // Only SegmentList children of the root element are searched. A Segment placed anywhere else
    // is never reached.
    for_each_child(*document, *root, "SegmentList", [&](xml::NodeId element, std::string_view) {
        for_each_child(*document, element, "Segment", segment);
    });
    return ids;
}

}  // namespace pelvane::validation
