// The program's one pretty JSON writer. Every JSON output goes through it, so every report and
// dump has the same bytes for the same tree.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelvane::diagnostics {

// Two-space indentation, ": " and "," separators, "[]" and "{}" for empty containers, non-ASCII
// written as UTF-8, floats in their shortest form that reads back as the same value. Text that is
// not valid UTF-8 is written with U+FFFD replacements, so writing never fails.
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

// Building a tree in place, with no search for keys: each key is known to be new (a record's
// member names, a map's keys), and the tree's order is the output order. An object gets its
// room once: a growing object copies its members (its keys are const), subtrees and all, and
// then destroys the old ones, which allocates (see release).

// Makes `slot` an empty object with room for `members` members.
void make_object(nlohmann::ordered_json& slot, std::size_t members);
// Appends a null member under `key` and returns it.
nlohmann::ordered_json& add_member(nlohmann::ordered_json& object, std::string key);
// Appends a null element to an array and returns it.
nlohmann::ordered_json& add_element(nlohmann::ordered_json& array);

// Empties a tree without allocating. nlohmann's destructor first moves a container's children
// onto a heap-allocated stack, which throws from a destructor, and so ends the program, when
// memory has run out; releasing the leaves first leaves it nothing to move.
void release(nlohmann::ordered_json& value) noexcept;

// A tree released, not destroyed, when it goes out of scope: the owner of any tree that is built
// while memory may run out.
class JsonTree {
  public:
    JsonTree() = default;
    JsonTree(const JsonTree&) = delete;
    JsonTree& operator=(const JsonTree&) = delete;
    ~JsonTree() { release(value); }

    nlohmann::ordered_json value;
};

}  // namespace pelvane::diagnostics
