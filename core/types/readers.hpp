// Lenient field readers: turn a member's text (attribute value or element text) into an optional
// value. Empty or white-space-only text is absent; only a malformed edit rate fails.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "core/types/edit_rate.hpp"
#include "core/types/imf_type_error.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"
#include "core/types/ul.hpp"

namespace pelvane::types {

// Trims, reads "/" as a space ("24/1", "30000 / 1001"), then EditRate::parse; the error carries
// the trimmed text after the replacement.
std::expected<std::optional<EditRate>, ImfTypeError> de_optional_edit_rate(std::string_view text);

std::optional<LanguageTag> de_optional_language_tag(std::string_view text);

std::optional<McaTagSymbol> de_optional_mca_tag_symbol(std::string_view text);

// Comma-separated tags; items are trimmed and empty items skipped.
std::vector<LanguageTag> de_optional_language_tag_list(std::string_view text);

// Trims; empty is absent; otherwise T::from_ul of the trimmed text (never fails).
template <UlCodedValue T>
std::optional<T> de_optional_ul_type(std::string_view text);

extern template std::optional<VideoCodec> de_optional_ul_type<VideoCodec>(std::string_view);
extern template std::optional<ColorPrimaries> de_optional_ul_type<ColorPrimaries>(std::string_view);
extern template std::optional<TransferCharacteristic> de_optional_ul_type<TransferCharacteristic>(
    std::string_view);
extern template std::optional<CodingEquations> de_optional_ul_type<CodingEquations>(
    std::string_view);

// CDCI ColorSiting: a u32 number, or a siting name in any case, numbered as the SMPTE Types
// register has them ("CoSiting" 0, "HorizontalMidpoint" 1, "ThreeTap" 2, "Quincunx" 3, "Rec601" 4,
// "LineAlternating" 5, "VerticalMidpoint" 6, "UnknownSiting" 255; also "HorizCoSiting" 1 and
// "Rec709" 4); anything else is absent.
std::optional<std::uint32_t> de_optional_color_siting(std::string_view text);

}  // namespace pelvane::types
