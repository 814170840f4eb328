// Leaf value texts of the RegXML writer. Values are big-endian; nothing here fails: what cannot
// be read is written as hexadecimal.
#include "mxf/value_text.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xml/utf8.hpp"

namespace pelvane::mxf {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex(std::string& out, std::uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// Folds the bytes most significant first, so {0x01, 0x02} gives 0x0102. Only the last eight bytes
// of a longer span survive, so the callers check sizes first.
std::uint64_t read_be(Bytes b) {
    std::uint64_t v = 0;
    for (auto x : b) v = v << 8 | x;
    return v;
}

// Builds labels that differ only in bytes 8 to 10, with bytes 11 to 15 zero. The character and
// special-record labels below are all built this way.
constexpr Auid type_label(std::uint8_t b8, std::uint8_t b9, std::uint8_t b10) {
    return Auid{AuidForm::Ul,
                {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01, b8, b9, b10, 0, 0, 0, 0, 0}};
}

constexpr Auid kUtf16Character = type_label(0x01, 0x10, 0x01);
constexpr Auid kIso7Char = type_label(0x01, 0x10, 0x03);

struct SpecialRecordLabel {
    Auid label;
    SpecialRecord record;
};
// special_record looks these up by exact label equality, so their order does not matter.
constexpr std::array<SpecialRecordLabel, 8> kSpecialRecords{{
    {type_label(0x01, 0x03, 0x01), SpecialRecord::Auid},
    {type_label(0x01, 0x03, 0x02), SpecialRecord::PackageId},
    {type_label(0x01, 0x03, 0x03), SpecialRecord::Uuid},
    {type_label(0x03, 0x01, 0x01), SpecialRecord::Rational},
    {type_label(0x03, 0x01, 0x03), SpecialRecord::Version},
    {type_label(0x03, 0x01, 0x05), SpecialRecord::Date},
    {type_label(0x03, 0x01, 0x06), SpecialRecord::Time},
    {type_label(0x03, 0x01, 0x07), SpecialRecord::TimeStamp},
}};

// The fewest bytes special_record_text needs for each record. Fewer bytes fall back to hex, and
// bytes beyond this size are ignored.
constexpr std::size_t special_record_size(SpecialRecord r) {
    switch (r) {
        case SpecialRecord::Auid:
        case SpecialRecord::Uuid:
            return 16;
        case SpecialRecord::PackageId:
            return 32;
        case SpecialRecord::Rational:
        case SpecialRecord::TimeStamp:
            return 8;
        case SpecialRecord::Version:
            return 2;
        case SpecialRecord::Date:
        case SpecialRecord::Time:
            return 4;
    }
    return 0;
}

// C0 and C1 controls, and the two code points that are no XML characters (a fragment holding
// them would not parse).
bool needs_escape(char32_t c) {
    // Tab, line feed and carriage return are the only controls below 0x20 left as they are.
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F) ||
           c == 0xFFFE || c == 0xFFFF;
}

ValueText finish(std::string text, bool trim_nuls) {
    // Only trailing NULs are removed. A NUL in the middle stays and is escaped like any other
    // control.
    if (trim_nuls)
        while (!text.empty() && text.back() == '\0') text.pop_back();
    return st2001_escape(text);
}

std::string integer_text(const IntegerTypeDef& t, Bytes b) {
    // A size other than 1, 2, 4 or 8, or bytes not of the declared size, are shown as hex.
    if ((t.size != 1 && t.size != 2 && t.size != 4 && t.size != 8) || b.size() != t.size)
        return hex_bytes(b);
    std::uint64_t v = read_be(b);
    if (!t.is_signed) return fmt::format("{}", v);
    unsigned shift = 64 - 8 * t.size;
    // Shifting the value to the top and back arithmetically extends its sign: size 2 with bytes FF
    // FE gives 0xFFFE, a shift of 48, and -2.
    auto s = static_cast<std::int64_t>(v << shift) >> shift;
    return fmt::format("{}", s);
}

std::string float_text(const FloatTypeDef& t, Bytes b) {
    // The byte count must equal the declared size, and sizes other than 2, 4 and 8 then fall to
    // hex.
    if (t.size != b.size()) return hex_bytes(b);
    switch (t.size) {
        case 2:
            return format_double(half_to_double(static_cast<std::uint16_t>(read_be(b))));
        case 4:
            return format_float(std::bit_cast<float>(static_cast<std::uint32_t>(read_be(b))));
        case 8:
            return format_double(std::bit_cast<double>(read_be(b)));
        default:
            return hex_bytes(b);
    }
}

// An enumeration's values take the sign of its element type; an element type that is no integer
// keeps the signed reading.
bool reads_unsigned(const EnumerationTypeDef& t, const MetaDictionary& dict) {
    const TypeDefinition* element = dict.get_type(t.element_type);
    // An element type missing from the dictionary keeps the signed reading.
    if (!element) return false;
    const auto* integer = std::get_if<IntegerTypeDef>(&find_base_definition(dict, *element).detail);
    return integer && !integer->is_signed;
}

std::string enumeration_text(const EnumerationTypeDef& t, const MetaDictionary& dict, Bytes b) {
    if (b.size() != 1 && b.size() != 2 && b.size() != 4 && b.size() != 8) return hex_bytes(b);
    EnumerationValue v;
    // The byte 0xFF reads as 255 when the element type is an unsigned integer and as -1 otherwise,
    // which decides which named element matches.
    if (reads_unsigned(t, dict)) {
        v = EnumerationValue::of_unsigned(read_be(b));
    } else {
        unsigned shift = static_cast<unsigned>(64 - 8 * b.size());
        v = EnumerationValue::of_signed(static_cast<std::int64_t>(read_be(b) << shift) >> shift);
    }
    for (const auto& e : t.elements)
        if (e.value == v) return e.name;
    // When no element has that value, the number itself is written.
    return v.to_string();
}

std::string ext_enum_text(const ExtEnumTypeDef& t, Bytes b, const LabelResolver* resolver) {
    // Only the first 16 bytes form the label, and fewer than 16 are shown as hex.
    if (b.size() < 16) return hex_bytes(b);
    Auid label = Auid::from_bytes(b.first<16>());
    std::string text = label.to_string();
    // An element matches by its name or when its value's text equals the label's text. After that
    // the resolver is asked, and the label text is the last resort.
    for (const auto& e : t.elements)
        if (e.name == text || e.value.to_string() == text) return e.name;
    if (resolver)
        if (auto r = resolver->label_text(label)) return *r;
    return text;
}

}  // namespace

std::string hex_bytes(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    // Two lower-case digits per byte, separated by single spaces: {0x0a, 0xff} gives "0a ff".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        append_hex(out, bytes[i]);
    }
    return out;
}

std::string hex_bytes_compact(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) append_hex(out, b);
    return out;
}

std::string format_uuid_bytes(Bytes b) {
    std::string out = "urn:uuid:";
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping. A shorter span gives a
    // shorter text, and bytes after 16 are ignored.
    for (std::size_t i = 0; i < 16 && i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        append_hex(out, b[i]);
    }
    return out;
}

std::string format_umid_bytes(Bytes b) {
    std::string out = "urn:smpte:umid:";
    for (std::size_t i = 0; i < 32 && i < b.size(); ++i) {
        // A dot after every fourth byte, so 32 bytes make eight groups of eight digits.
        if (i && i % 4 == 0) out += '.';
        append_hex(out, b[i]);
    }
    return out;
}

template <typename F>
static std::string shortest_fixed(F value) {
    if (std::isnan(value)) return "NaN";
    // Fixed notation of a double needs at most 309 integral digits or about 770 fractional ones.
    std::array<char, 1100> buf;
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec != std::errc{}) return fmt::format("{}", value);
    return std::string(buf.data(), end);
}

std::string format_double(double value) {
    return shortest_fixed(value);
}
std::string format_float(float value) {
    return shortest_fixed(value);
}

double half_to_double(std::uint16_t h) {
    int sign = h >> 15, exponent = (h >> 10) & 0x1F, fraction = h & 0x3FF;
    double v;
    // Exponent 0 holds zero and subnormals, and the other exponents add the hidden bit 1024 to the
    // fraction. 0x3C00 has exponent 15 and fraction 0, so it gives 1024 × 2^-10 = 1.0.
    if (exponent == 0)
        v = std::ldexp(fraction, -24);
    else if (exponent == 31)
        v = fraction ? std::nan("") : INFINITY;
    else
        v = std::ldexp(fraction + 1024, exponent - 25);
    // The sign is applied last, so 0x8000 gives negative zero.
    return sign ? -v : v;
}

ValueText st2001_escape(std::string_view text) {
    ValueText out;
    out.text.reserve(text.size());
    // Code points that need no escape are copied from the source bytes between start and i rather
    // than re-encoded.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = xml::utf8::decode(text, i);
        if (needs_escape(c)) {
            // Written as $#x, lower-case hex and a semicolon: U+0001 gives "$#x1;". escaped is set
            // for the caller.
            out.text += fmt::format("$#x{:x};", static_cast<std::uint32_t>(c));
            out.escaped = true;
        } else {
            out.text.append(text, start, i - start);
        }
    }
    return out;
}

ValueText read_characters_ascii(Bytes bytes, bool stop_at_nul) {
    std::string s;
    s.reserve(bytes.size());
    for (auto b : bytes) {
        if (stop_at_nul && b == 0) break;
        // Bytes of 0x80 and above become '?'. With stop_at_nul false, a NUL is kept and then
        // escaped.
        s += b >= 0x80 ? '?' : static_cast<char>(b);
    }
    return st2001_escape(s);
}

ValueText read_characters_utf8(Bytes bytes, bool trim_nuls) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Any invalid sequence gives an empty ValueText rather than hex.
    if (xml::utf8::find_invalid(s) != std::string_view::npos) return {};
    return finish(std::string(s), trim_nuls);
}

std::optional<std::string> decode_utf16(Bytes b, bool little_endian) {
    std::size_t i = 0;
    // A UTF-8 byte order mark makes the rest UTF-8, passed on only if all of it is valid.
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        std::string_view s(reinterpret_cast<const char*>(b.data()) + 3, b.size() - 3);
        if (xml::utf8::find_invalid(s) != std::string_view::npos) return std::nullopt;
        return std::string(s);
    }
    // A UTF-16 byte order mark overrides little_endian and is not part of the text.
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        little_endian = false;
        i = 2;
    } else if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        little_endian = true;
        i = 2;
    }
    auto unit = [&](std::size_t at) -> char32_t {
        return little_endian ? char32_t(b[at] | b[at + 1] << 8) : char32_t(b[at] << 8 | b[at + 1]);
    };
    std::string out;
    out.reserve(b.size());
    for (; i + 1 < b.size(); i += 2) {
        char32_t u = unit(i);
        // A low surrogate with no high one before it, a high one with no low one after it, or an
        // odd trailing byte gives nothing.
        if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= b.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D followed by DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        xml::utf8::append(out, u);
    }
    if (i < b.size()) return std::nullopt;
    return out;
}

ValueText read_characters_utf16be(Bytes bytes, bool trim_nuls) {
    // An odd byte count is shown as hex at once, as is any failed decode.
    if (bytes.size() % 2) return {hex_bytes(bytes)};
    auto s = decode_utf16(bytes, false);
    if (!s) return {hex_bytes(bytes)};
    return finish(std::move(*s), trim_nuls);
}

std::optional<SpecialRecord> special_record(const Auid& type_id) {
    for (const auto& s : kSpecialRecords)
        if (s.label == type_id) return s.record;
    return std::nullopt;
}

std::string special_record_text(SpecialRecord record, Bytes b) {
    if (b.size() < special_record_size(record)) return hex_bytes(b);
    switch (record) {
        case SpecialRecord::Auid:
            return Auid::from_bytes(b.first<16>()).to_string();
        case SpecialRecord::PackageId:
            return format_umid_bytes(b.first(32));
        case SpecialRecord::Uuid:
            return format_uuid_bytes(b.first(16));
        case SpecialRecord::Rational:
            // Two signed 32-bit halves: 00 00 00 19 00 00 00 01 gives "25/1".
            return fmt::format("{}/{}", static_cast<std::int32_t>(read_be(b.subspan(0, 4))),
                               static_cast<std::int32_t>(read_be(b.subspan(4, 4))));
        case SpecialRecord::Version:
            return fmt::format("{}.{}", b[0], b[1]);
        case SpecialRecord::Date:
            // A two-byte big-endian year, then a byte each for month and day, zero-padded to 4, 2
            // and 2 digits.
            return fmt::format("{:04}-{:02}-{:02}", read_be(b.subspan(0, 2)), b[2], b[3]);
        case SpecialRecord::Time:
            return fmt::format("{:02}:{:02}:{:02}.{:02}", b[0], b[1], b[2], b[3]);
        case SpecialRecord::TimeStamp: {
            std::string date = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}",
                                           read_be(b.subspan(0, 2)), b[2], b[3], b[4], b[5], b[6]);
            if (b[7] == 0) return date + "Z";
            // The eighth byte counts 4 ms units, so 25 gives ".100Z". A zero byte leaves the
            // fraction out.
            return fmt::format("{}.{:03}Z", date, b[7] * 4);
        }
    }
    return hex_bytes(b);
}

ValueText render_text_value(const TypeDefinition& type, Bytes bytes, const MetaDictionary& dict,
                            const LabelResolver* resolver) {
    switch (type.kind()) {
        case TypeKind::Character: {
            const Auid& id = type.identification;
            // Character types are told apart by their own label. Any type other than these two is
            // read as UTF-8, with NULs kept.
            if (id == kIso7Char) return read_characters_ascii(bytes, false);
            if (id == kUtf16Character) return read_characters_utf16be(bytes, false);
            return read_characters_utf8(bytes, false);
        }
        case TypeKind::String: {
            const Auid& ch = std::get<StringTypeDef>(type.detail).element_type;
            if (ch == kIso7Char) return read_characters_ascii(bytes, true);
            // String types go by their element type, and their trailing NULs are trimmed. Any
            // element type but these two labels, the UTF-16 character included, is read as UTF-16
            // big-endian unless a byte order mark says otherwise.
            if (ch == type_label(0x01, 0x10, 0x05)) return read_characters_utf8(bytes, true);
            return read_characters_utf16be(bytes, true);
        }
        case TypeKind::Integer:
            return {integer_text(std::get<IntegerTypeDef>(type.detail), bytes)};
        case TypeKind::Float:
            return {float_text(std::get<FloatTypeDef>(type.detail), bytes)};
        case TypeKind::Enumeration:
            return {enumeration_text(std::get<EnumerationTypeDef>(type.detail), dict, bytes)};
        case TypeKind::ExtendibleEnumeration:
            return {ext_enum_text(std::get<ExtEnumTypeDef>(type.detail), bytes, resolver)};
        default:
            return {hex_bytes(bytes)};
    }
}

}  // namespace pelvane::mxf
