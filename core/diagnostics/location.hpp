// Where a finding lies: file, composition playlist, segment, sequence, resource, timecode, line
// and column, and element path, each optional.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/types/uuid.hpp"

namespace pelvane::diagnostics {

struct Location {
    std::optional<std::filesystem::path> file;
    std::optional<types::ImfUuid> cpl_id;
    std::optional<std::string> cpl_filename;
    std::optional<std::string> cpl_title;
    std::optional<std::uint64_t> segment;
    std::optional<std::string> sequence_id;
    std::optional<std::string> resource_id;  // an identifier, or a position as decimal text
    std::optional<std::string> timecode;
    std::optional<std::uint64_t> line;
    std::optional<std::uint64_t> column;  // byte column on `line`, counted from 1
    std::optional<std::string> path;

    // The same location with resource_id set to the decimal text of a resource position.
    Location with_resource(std::uint64_t position) &&;
    Location with_resource(std::uint64_t position) const&;

    friend bool operator==(const Location&, const Location&) = default;
};

// Keys in member order; cpl_filename, cpl_title and column are left out
// when absent, every other absent field is null. A file path that is not valid UTF-8 is written
// with U+FFFD replacements.
void to_json(nlohmann::ordered_json& json, const Location& location);

}  // namespace pelvane::diagnostics
