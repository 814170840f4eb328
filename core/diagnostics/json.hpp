// The program's one pretty JSON writer: byte-identical to Python's
// json.dumps(value, indent=2, ensure_ascii=False). Every JSON output goes through it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelvane::diagnostics {

// Two-space indentation, ": " and "," separators, "[]" and "{}" for empty containers, non-ASCII
// written as UTF-8, floats in Python's repr form. Text that is not valid UTF-8 is written with
// U+FFFD replacements, so writing never fails.
std::string to_pretty_json(const nlohmann::ordered_json& value);

// Replaces each maximal ill-formed UTF-8 subsequence with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// An optional member of a JSON form: its value, or null when absent.
template <typename T>
nlohmann::ordered_json optional_to_json(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A path's bytes as UTF-8 text, with U+FFFD for anything that is not valid UTF-8.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

}  // namespace pelvane::diagnostics
