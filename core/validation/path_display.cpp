// UTF-8 well-formedness after Unicode 15 table 3-7, one replacement per maximal subpart.
#include "core/validation/path_display.hpp"

#include <cstddef>
#include <cstdint>

namespace pelvane::validation {
namespace {

// Length of the well-formed sequence at `pos`, or 0 with `bad` set to the length of the
// maximal ill-formed subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (pos + k >= s.size()) return 0;
        const std::uint8_t b = byte(pos + k);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return 0;
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_length(bytes, pos, bad);
        if (len != 0) {
            out.append(bytes.substr(pos, len));
            pos += len;
        } else {
            out.append("\xEF\xBF\xBD");
            pos += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t len = sequence_length(bytes, pos, bad);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string path_display(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

}  // namespace pelvane::validation
