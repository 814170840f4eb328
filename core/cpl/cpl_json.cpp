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

Json kind_with_scope(std::string text, const std::optional<std::string>& scope) {
    if (!scope) return Json(std::move(text));
    Json object = Json::object();
    object["$text"] = std::move(text);
    object["@scope"] = *scope;
    return object;
}

}  // namespace

Json content_kind_to_json(const ContentKindElement& kind) {
    return kind_with_scope(to_string(kind.value), kind.scope);
}

Json marker_label_to_json(const MarkerLabelElement& label) {
    return kind_with_scope(to_string(label.label), label.scope);
}

void to_json(Json& json, const ContentKindElement& kind) {
    json = content_kind_to_json(kind);
}

void to_json(Json& json, const MarkerLabelElement& label) {
    json = marker_label_to_json(label);
}

Json segment_list_to_json(const SegmentList& list) {
    return bind::to_json_object(list);
}

Json composition_playlist_to_json(const CompositionPlaylist& cpl) {
    return bind::to_json_object(cpl);
}

std::string composition_playlist_to_pretty_json(const CompositionPlaylist& cpl) {
    return diagnostics::to_pretty_json(composition_playlist_to_json(cpl));
}

}  // namespace pelvane::cpl
