// CPL marker labels, content kinds and MCA tag symbols; unmatched texts are kept as Other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace pelvane::types {

struct MarkerLabel {
    enum class Kind : std::uint8_t { FFOC, LFOC, FFAC, LFAC, FFMC, LFMC, FFHC, LFHC, Other };

    Kind kind = Kind::Other;
    std::string text;  // the label text of Other; empty for the named labels

    // Trims, then matches the label names exactly; no match gives Other with the trimmed text.
    static MarkerLabel parse(std::string_view text);

    friend bool operator==(const MarkerLabel&, const MarkerLabel&) = default;
};

struct ContentKind {
    enum class Kind : std::uint8_t {
        Feature,
        Trailer,
        Test,
        Promo,
        Teaser,
        RatingBump,
        Advertisement,
        Episode,
        Short,
        Commercial,
        PublicServiceAnnouncement,
        Other,
    };

    Kind kind = Kind::Other;
    std::string text;  // the text of Other; empty otherwise

    // Trims, then matches the accepted spellings exactly ("psa", "rating-bump", ...).
    static ContentKind parse(std::string_view text);

    friend bool operator==(const ContentKind&, const ContentKind&) = default;
};

struct McaTagSymbol {
    enum class Kind : std::uint8_t {
        Sg51,
        Sg71,
        Sg71Ds,
        SgSt,
        SgMono,
        Iab,
        Left,
        Right,
        Center,
        Lfe,
        LeftSurround,
        RightSurround,
        LeftSideSurround,
        RightSideSurround,
        LeftRearSurround,
        RightRearSurround,
        Other,
    };

    Kind kind = Kind::Other;
    std::string text;  // the text of Other; empty otherwise

    // Trims, then matches the accepted spellings exactly ("LFE1", "sgST", "51", ...).
    static McaTagSymbol parse(std::string_view text);

    friend bool operator==(const McaTagSymbol&, const McaTagSymbol&) = default;
};

MarkerLabel parse_marker_label(std::string_view text);
ContentKind parse_content_kind(std::string_view text);
McaTagSymbol parse_mca_tag_symbol(std::string_view text);

// Text forms: the label or kind name (or the Other text); for MCA symbols "5.1", "LFE", "Ls", ...
std::string to_string(const MarkerLabel& label);
std::string to_string(const ContentKind& kind);
std::string to_string(const McaTagSymbol& symbol);

// JSON name of an MCA symbol kind ("Sg51", "Lfe", ...); "Other" for Other.
std::string_view json_name(McaTagSymbol::Kind kind);

// JSON: the value's name, or {"Other": text}.
template <typename BasicJsonType>
void to_json(BasicJsonType& json, const McaTagSymbol& symbol) {
    if (symbol.kind != McaTagSymbol::Kind::Other) {
        json = std::string(json_name(symbol.kind));
        return;
    }
    json = BasicJsonType::object();
    json["Other"] = symbol.text;
}

}  // namespace pelvane::types

template <>
struct fmt::formatter<pelvane::types::MarkerLabel> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::MarkerLabel& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(value), ctx);
    }
};

template <>
struct fmt::formatter<pelvane::types::ContentKind> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::ContentKind& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(value), ctx);
    }
};

template <>
struct fmt::formatter<pelvane::types::McaTagSymbol> : fmt::formatter<std::string_view> {
    auto format(const pelvane::types::McaTagSymbol& value, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(pelvane::types::to_string(value), ctx);
    }
};
