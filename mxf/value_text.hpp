// RegXML text of leaf values: numbers, enumerations, characters and strings with the ST 2001-1
// escapes, identifiers, dates and times, and hexadecimal for whatever cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mxf/event.hpp"
#include "mxf/importer.hpp"

namespace pelvane::mxf {

using Bytes = std::span<const std::uint8_t>;

// A text and whether it holds an ST 2001-1 "$#x..;" escape.
struct ValueText {
    std::string text;
    bool escaped = false;
};

std::string hex_bytes(Bytes bytes);          // "06 0e 2b 34"
std::string hex_bytes_compact(Bytes bytes);  // "060e2b34"
std::string format_uuid_bytes(Bytes bytes);  // 16 bytes, in the order given
std::string format_umid_bytes(Bytes bytes);  // 32 bytes
// Shortest text that reads back to the same value, never with an exponent.
std::string format_double(double value);
std::string format_float(float value);
double half_to_double(std::uint16_t bits);

// Control characters other than TAB, LF and CR, and U+007F to U+009F, as "$#x{hex};".
ValueText st2001_escape(std::string_view utf8);
ValueText read_characters_ascii(Bytes bytes, bool stop_at_nul);
ValueText read_characters_utf8(Bytes bytes, bool trim_nuls);
ValueText read_characters_utf16be(Bytes bytes, bool trim_nuls);
// UTF-16 text to UTF-8 with byte-order-mark sniffing (FE FF big-endian, FF FE little-endian,
// EF BB BF UTF-8); nothing on malformed input.
std::optional<std::string> decode_utf16(Bytes bytes, bool little_endian);

// The records and arrays that have their own one-line text, by the type's identification.
enum class SpecialRecord : std::uint8_t {
    Auid,
    PackageId,
    Uuid,
    Rational,
    Version,
    Date,
    Time,
    TimeStamp
};
std::optional<SpecialRecord> special_record(const Auid& type_id);
std::string special_record_text(SpecialRecord record, Bytes bytes);

// The text of a value whose type (Renames already followed) is not a structure: Character,
// String, Integer, Float, the enumerations, Opaque, Stream, LensSerialFloat, a Rename whose base
// is missing. Other kinds give hexadecimal. `dict` holds the type's own references (an
// enumeration's element type).
ValueText render_text_value(const TypeDefinition& type, Bytes bytes, const MetaDictionary& dict,
                            const LabelResolver* resolver);

}  // namespace pelvane::mxf
