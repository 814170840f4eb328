// Writing the CPL model as JSON, derived from the records' member tables; only the
// kind-with-scope form is written by hand.
#include "core/cpl/cpl_json.hpp"

#include <optional>
#include <string>

#include "core/bind/record.hpp"
#include "core/cpl/cpl_bind.hpp"
#include "core/diagnostics/json.hpp"

namespace pelvane::cpl {
namespace {

using Json = nlohmann::ordered_json;

// Without a scope the slot becomes the plain string. With one it becomes an object that has room
// for two members, with $text written before @scope, so the key order is fixed.
void write_kind_with_scope(Json& slot, std::string text, const std::optional<std::string>& scope) {
    if (!scope) {
        slot = std::move(text);
        return;
    }
    diagnostics::make_object(slot, 2);
    diagnostics::add_member(slot, "$text") = std::move(text);
    diagnostics::add_member(slot, "@scope") = *scope;
}

}  // namespace

// The kind value is written as its to_string text.
void write_json(Json& slot, const ContentKindElement& kind) {
    write_kind_with_scope(slot, to_string(kind.value), kind.scope);
}

// The label value is written as its to_string text.
void write_json(Json& slot, const MarkerLabelElement& label) {
    write_kind_with_scope(slot, to_string(label.label), label.scope);
}

// Builds a fresh value through the same path that writes into a tree, so both forms always agree.
Json content_kind_to_json(const ContentKindElement& kind) {
    Json json;
    write_json(json, kind);
    return json;
}

Json marker_label_to_json(const MarkerLabelElement& label) {
    Json json;
    write_json(json, label);
    return json;
}

// An overload that nlohmann's serializer finds by argument-dependent lookup; it delegates to the
// builder above.
void to_json(Json& json, const ContentKindElement& kind) {
    json = content_kind_to_json(kind);
}

void to_json(Json& json, const MarkerLabelElement& label) {
    json = marker_label_to_json(label);
}

// The whole list is written from its member table, from the segments down to the markers.
Json segment_list_to_json(const SegmentList& list) {
    return bind::to_json_object(list);
}

Json composition_playlist_to_json(const CompositionPlaylist& cpl) {
    return bind::to_json_object(cpl);
}

// The in-place counterpart of composition_playlist_to_json, filling the caller's slot.
void write_composition_playlist_json(Json& slot, const CompositionPlaylist& cpl) {
    bind::write_json_object(slot, cpl);
}

// Builds the complete JSON value first, then renders it as pretty text.
std::string composition_playlist_to_pretty_json(const CompositionPlaylist& cpl) {
    return diagnostics::to_pretty_json(composition_playlist_to_json(cpl));
}

}  // namespace pelvane::cpl
