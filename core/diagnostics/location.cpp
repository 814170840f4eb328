// Location builder and JSON form.
#include "core/diagnostics/location.hpp"

#include <string>

#include "core/diagnostics/json.hpp"

namespace pelvane::diagnostics {
Location Location::with_resource(std::uint64_t position) && {
    resource_id = std::to_string(position);
    return std::move(*this);
}

Location Location::with_resource(std::uint64_t position) const& {
    Location copy = *this;
    return std::move(copy).with_resource(position);
}

void to_json(nlohmann::ordered_json& json, const Location& location) {
    json = nlohmann::ordered_json::object();
    json["file"] = location.file ? nlohmann::ordered_json(path_to_utf8_lossy(*location.file))
                                 : nlohmann::ordered_json(nullptr);
    json["cpl_id"] = optional_to_json(location.cpl_id);
    if (location.cpl_filename) json["cpl_filename"] = *location.cpl_filename;
    if (location.cpl_title) json["cpl_title"] = *location.cpl_title;
    json["segment"] = optional_to_json(location.segment);
    json["sequence_id"] = optional_to_json(location.sequence_id);
    json["resource_id"] = optional_to_json(location.resource_id);
    json["timecode"] = optional_to_json(location.timecode);
    json["line"] = optional_to_json(location.line);
    if (location.column) json["column"] = *location.column;
    json["path"] = optional_to_json(location.path);
}

}  // namespace pelvane::diagnostics
