// Pretty JSON and lossy UTF-8 conversion.
#include "core/diagnostics/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "xml/utf8.hpp"

namespace pelvane::diagnostics {
namespace {

// The bytes written once for each ill-formed subsequence, so invalid input still yields
// well-formed UTF-8 output.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Walks raw one UTF-8 unit at a time: sequence_or_subpart reports a well-formed sequence as its
// positive length and an ill-formed run as a negative length, which is skipped as a whole behind
// one replacement; single bytes go through the escape table below.
void write_string(std::string_view raw, std::string& out) {
    out += '"';
    for (std::size_t pos = 0; pos < raw.size();) {
        const int length = xml::utf8::sequence_or_subpart(raw, pos);
        if (length < 0) {
            out += kReplacement;
            pos += static_cast<std::size_t>(-length);
            continue;
        }
        // Multi-byte characters are copied as they stand rather than escaped, which keeps
        // non-ASCII text as UTF-8 in the output.
        if (length > 1) {
            out.append(raw.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
            continue;
        }
        const char c = raw[pos++];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// A float: the shortest digits that read back as the same double, in fixed notation (a whole
// number with ".0") when the decimal exponent lies in [-4, 16), else as d.ddde+XX.
void write_float(double value, std::string& out) {
    // NaN and the infinities are written as bare words, not strings, since no JSON number can hold
    // them.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buffer[64];
    // Scientific to_chars with no precision gives the shortest digits that read back as the same
    // double, e.g. 1.25e17 becomes "1.25e+17"; the rest of the function only rearranges those
    // digits and that exponent.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::string sign;
    if (sci.starts_with('-')) {
        sign = "-";
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    // from_chars does not accept a leading '+', so it is stripped first; a '-' is parsed as the
    // sign.
    if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // decpt counts the digits before the decimal point: 1.25e17 has exponent 17 and decpt 18,
    // 0.0001 has exponent -4 and decpt -3.
    const int decpt = exponent + 1;
    const int ndigits = static_cast<int>(digits.size());
    out += sign;
    // decpt in (-4, 16] is exponent in [-4, 16), so 0.0001 (decpt -3) stays fixed while 1e-05
    // (decpt -4) and 1e16 (decpt 17) switch to exponent form.
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            // Zeros after "0." fill the gap: 0.0001 has digits "1" and decpt -3, giving "0." +
            // "000" + "1".
            out += "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
        } else if (decpt >= ndigits) {
            // Whole numbers pad with zeros and end in ".0": 100.0 has digits "1" and decpt 3,
            // giving "100.0"; zero arrives as "0e+00" and gives "0.0".
            out += digits + std::string(static_cast<std::size_t>(decpt - ndigits), '0') + ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(decpt)) + "." +
                   digits.substr(static_cast<std::size_t>(decpt));
        }
        return;
    }
    // Exponent form: 1.25e17 gives "1" + ".25" + "e+17", and the exponent has at least two digits,
    // so 1e-5 gives "1e-05" while 5e-324 keeps all three.
    out += digits[0];
    if (ndigits > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

void write_value(const nlohmann::ordered_json& value, std::size_t indent, std::string& out) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
            out += "null";
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Type::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Type::number_float:
            write_float(value.get<double>(), out);
            return;
        case Type::string:
            write_string(value.get_ref<const std::string&>(), out);
            return;
        case Type::binary: {
            nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
            for (auto b : value.get_binary()) bytes.push_back(b);
            write_value(bytes, indent, out);
            return;
        }
        case Type::array: {
            // Empty containers stay on one line; otherwise each item sits on its own line two
            // spaces deeper, after "," with no trailing space, and the closing bracket returns to
            // the caller's indent with no newline after it.
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[";
            bool first = true;
            for (const auto& item : value) {
                out += first ? "\n" : ",\n";
                first = false;
                out.append(indent + 2, ' ');
                write_value(item, indent + 2, out);
            }
            out += '\n';
            out.append(indent, ' ');
            out += ']';
            return;
        }
        case Type::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{";
            bool first = true;
            // Keys go through write_string too, so a key with a quote or invalid UTF-8 is escaped
            // or replaced like a value; keys appear in the tree's insertion order.
            for (const auto& [key, item] : value.items()) {
                out += first ? "\n" : ",\n";
                first = false;
                out.append(indent + 2, ' ');
                write_string(key, out);
                out += ": ";
                write_value(item, indent + 2, out);
            }
            out += '\n';
            out.append(indent, ' ');
            out += '}';
            return;
        }
    }
}

}  // namespace

std::string to_pretty_json(const nlohmann::ordered_json& value) {
    std::string out;
    write_value(value, 0, out);
    return out;
}

std::string to_utf8_lossy(std::string_view bytes) {
    return xml::utf8::to_lossy(bytes);
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    return to_utf8_lossy(path.native());
}

// Reserving here is what lets add_member append up to `members` members without the vector
// growing.
void make_object(nlohmann::ordered_json& slot, std::size_t members) {
    slot = nlohmann::ordered_json::object();
    slot.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
}

// The key is not checked against existing members, so the caller must pass a new one; the returned
// reference stays valid while appends stay within the reserved room.
nlohmann::ordered_json& add_member(nlohmann::ordered_json& object, std::string key) {
    auto& members = object.get_ref<nlohmann::ordered_json::object_t&>();
    // The vector's own append: the map's would look for the key first.
    members.emplace_back(std::move(key), nullptr);
    return members.back().second;
}

nlohmann::ordered_json& add_element(nlohmann::ordered_json& array) {
    auto& elements = array.get_ref<nlohmann::ordered_json::array_t&>();
    elements.emplace_back();
    return elements.back();
}

void release(nlohmann::ordered_json& value) noexcept {
    // Depth-first: by the time a container is cleared, its children are empty containers or
    // scalars, whose destruction only frees.
    if (value.is_array()) {
        auto& elements = value.get_ref<nlohmann::ordered_json::array_t&>();
        for (auto& element : elements) release(element);
        elements.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<nlohmann::ordered_json::object_t&>();
        for (auto& member : members) release(member.second);
        members.clear();
    }
}

}  // namespace pelvane::diagnostics
