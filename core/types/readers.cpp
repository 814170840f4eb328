// Lenient readers of the value members of CPL and package documents.
#include "core/types/readers.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/types/text.hpp"

namespace pelvane::types {
namespace {

// A lowercase siting name and the ColorSiting number it reads as.
struct ColorSitingName {
    std::string_view name;
    std::uint32_t value;
};

// The SMPTE Types register's numbering (ST 377-1 ColorSiting), plus the older spellings
// "HorizCoSiting" and "Rec709" that CPLs have carried.
constexpr std::array<ColorSitingName, 10> kColorSitingNames = {{
    {"cositing", 0},
    {"horizontalmidpoint", 1},
    {"horizcositing", 1},
    {"threetap", 2},
    {"quincunx", 3},
    {"rec601", 4},
    {"rec709", 4},
    {"linealternating", 5},
    {"verticalmidpoint", 6},
    {"unknownsiting", 255},
}};

}  // namespace

// Empty or blank text is absent, not an error. Only a non-empty text that EditRate::parse rejects
// fails.
std::expected<std::optional<EditRate>, ImfTypeError> de_optional_edit_rate(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::optional<EditRate>{};
    // Each '/' becomes a space, so "24/1" reaches EditRate::parse as "24 1" and "24//1" as "24
    // 1". The tests expect both to read as 24/1.
    std::string spaced(trimmed);
    std::ranges::replace(spaced, '/', ' ');
    auto rate = EditRate::parse(spaced);
    // The error comes from EditRate::parse, so it shows the replaced text, for example "24 0" for
    // " 24/0 ".
    if (!rate) return std::unexpected(rate.error());
    return std::optional<EditRate>{*rate};
}

// Blank text is the only parse failure, so an absent result here means the text was empty.
std::optional<LanguageTag> de_optional_language_tag(std::string_view text) {
    auto tag = LanguageTag::parse(text);
    if (!tag) return std::nullopt;
    return *tag;
}

// Blank text gives absent, not Other with an empty text. Any other text gives a symbol, which may
// be Other.
std::optional<McaTagSymbol> de_optional_mca_tag_symbol(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return McaTagSymbol::parse(trimmed);
}

std::vector<LanguageTag> de_optional_language_tag_list(std::string_view text) {
    std::vector<LanguageTag> tags;
    std::size_t start = 0;
    // The `<=` lets the item after the last comma be read. For "", one empty item is read and then
    // skipped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view item = trim(text.substr(start, comma - start));
        // Each tag is built directly because trimming and the empty check already meet the
        // LanguageTag::parse rules.
        if (!item.empty()) tags.push_back(LanguageTag{std::string(item)});
        // After the last item, start moves past the end and the loop stops. For example, "en,
        // fr,,de " yields en, fr and de.
        start = comma + 1;
    }
    return tags;
}

// Blank text is absent; any other text goes, trimmed, to T::from_ul.
template <UlCodedValue T>
std::optional<T> de_optional_ul_type(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return T::from_ul(trimmed);
}

// Explicit instantiations for the four types that the header declares extern.
template std::optional<VideoCodec> de_optional_ul_type<VideoCodec>(std::string_view);
template std::optional<ColorPrimaries> de_optional_ul_type<ColorPrimaries>(std::string_view);
template std::optional<TransferCharacteristic> de_optional_ul_type<TransferCharacteristic>(
    std::string_view);
template std::optional<CodingEquations> de_optional_ul_type<CodingEquations>(std::string_view);

std::optional<std::uint32_t> de_optional_color_siting(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    // A number is tried first, so "7" gives 7 even though no name has that value. The tests expect
    // "+3" to be accepted and "-1" or anything above 4294967295 to be rejected.
    if (auto number = parse_u32(trimmed)) return number;
    // Lowercases ASCII letters only, which is enough because every name in the table is ASCII.
    std::string lower(trimmed);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& entry : kColorSitingNames) {
        // Matching is exact after lowercasing: "REC601" matches but "Rec 601" does not.
        if (lower == entry.name) return entry.value;
    }
    return std::nullopt;
}

}  // namespace pelvane::types
