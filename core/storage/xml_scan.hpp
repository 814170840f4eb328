// The XML answers of S3 and STS as a flat list of element starts and leaf texts by local-name
// path, read with the program's XML engine.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane::storage {

struct XmlEvent {
    enum class Kind { Start, Leaf };
    Kind kind;
    std::string path;  // local names joined with "/", from the root element down
    std::string text;  // decoded text of a leaf element; empty for Start
};

std::expected<std::vector<XmlEvent>, std::string> scan_xml(std::string_view xml);

// The text of the first leaf whose path ends with `suffix` (as whole path components).
std::optional<std::string> first_leaf(const std::vector<XmlEvent>& events, std::string_view suffix);

}  // namespace pelvane::storage
