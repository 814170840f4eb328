// Block scanning of text runs: 16 bytes at a time with SSE2 on x86-64, a byte loop elsewhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelvane::xml::simd {

// First index at or after i whose byte is 0x80 or above (text size when none).
std::size_t skip_ascii(std::string_view text, std::size_t i);

// Character data: first index at or after i holding '<', '&', ']' or CR (text size when none).
// `unusual` is set when a byte in between is 0x80 or above or a control byte other than TAB, LF.
std::size_t scan_content(std::string_view text, std::size_t i, bool& unusual);

// Attribute values: first index at or after i holding the quote, '&' or '<' (text size when
// none). `unusual` is set for bytes of 0x80 or above and control bytes other than TAB, LF, CR.
std::size_t scan_attribute(std::string_view text, std::size_t i, char quote, bool& unusual);

// Counts that bound what a parse can produce: '<' bytes, "</" pairs and '=' bytes.
struct MarkupCounts {
    std::size_t lt = 0;
    std::size_t end_tags = 0;
    std::size_t equals = 0;
};
MarkupCounts count_markup(std::string_view text);

// First index at or after i whose byte is not an ASCII name character (letters, digits, '_',
// ':', '.', '-'); bytes of 0x80 and above stop the scan too.
std::size_t scan_ascii_name(std::string_view text, std::size_t i);

// First index at or after i holding byte c (text size when none).
std::size_t find_byte(std::string_view text, std::size_t i, char c);

}  // namespace pelvane::xml::simd
