// Small scanners over RegXML fragment text: elements found by local name (any prefix) without
// parsing the XML, and the bytes of a "urn:smpte:ul:" label.
//   auto rate = extract_field(fragment, "AudioSampleRate");  // "48000/1"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane::mxf_checks {

// Start tags and empty-element tags whose local name is `name`. A name is only recognised when
// TAB, LF, space, "/" or ">" follows it.
std::size_t count_elements(std::string_view text, std::string_view name);

// Trimmed contents of the elements named `name`, in text order; an empty element yields nothing.
std::vector<std::string> extract_all_fields(std::string_view text, std::string_view name);

// The first value of extract_all_fields.
std::optional<std::string> extract_field(std::string_view text, std::string_view name);

// The 16 bytes of "urn:smpte:ul:" followed by 32 hexadecimal digits, dots anywhere.
std::optional<std::array<std::uint8_t, 16>> parse_ul_bytes(std::string_view text);

// Plain substring test, anywhere in the text.
inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace pelvane::mxf_checks
