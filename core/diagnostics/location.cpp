// Location builder and JSON form.
#include "core/diagnostics/location.hpp"

#include <string>

#include "core/diagnostics/json.hpp"

namespace pelvane::diagnostics {
// The rvalue overload rewrites this object and moves it out; the const overload copies first and
// delegates, so the decimal formatting lives in one place.
Location Location::with_resource(std::uint64_t position) && {
    resource_id = std::to_string(position);
    return std::move(*this);
}

Location Location::with_resource(std::uint64_t position) const& {
    Location copy = *this;
    return std::move(copy).with_resource(position);
}

void to_json(nlohmann::ordered_json& json, const Location& location) {
    // Eleven is every member this function can add, so add_member never makes the object grow.
    make_object(json, 11);
    auto& file = add_member(json, "file");
    // The member is added as null before the check so "file" keeps its place in the key order even
    // when absent.
    if (location.file) file = path_to_utf8_lossy(*location.file);
    add_member(json, "cpl_id") = optional_to_json(location.cpl_id);
    if (location.cpl_filename) add_member(json, "cpl_filename") = *location.cpl_filename;
    if (location.cpl_title) add_member(json, "cpl_title") = *location.cpl_title;
    add_member(json, "segment") = optional_to_json(location.segment);
    add_member(json, "sequence_id") = optional_to_json(location.sequence_id);
    add_member(json, "resource_id") = optional_to_json(location.resource_id);
    add_member(json, "timecode") = optional_to_json(location.timecode);
    add_member(json, "line") = optional_to_json(location.line);
    if (location.column) add_member(json, "column") = *location.column;
    add_member(json, "path") = optional_to_json(location.path);
}

}  // namespace pelvane::diagnostics
