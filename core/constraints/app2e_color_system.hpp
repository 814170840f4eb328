// The ST 2067-21 colour systems (COLOR.1 to COLOR.8) formed by a picture's primaries, transfer
// characteristic and coding equations, and the two quantisation ranges of RGB components.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/types/ul.hpp"

namespace pelvane::constraints {

enum class ColorSystem : std::uint8_t {
    Color1,
    Color2,
    Color3,
    Color4,
    Color5,
    Color6,
    Color7,
    Color8,
};

// "COLOR.3 (BT.709 / BT.709 / BT.709)" and the like.
std::string_view display_text(ColorSystem system);

// The system whose row matches; absent coding equations stand for RGB. Unknown values, DCI P3
// primaries and every other combination give none.
std::optional<ColorSystem> color_system_from_components(
    const types::ColorPrimaries& primaries, const types::TransferCharacteristic& transfer,
    const std::optional<types::CodingEquations>& coding_equations);

// Narrow (Qe1) and full (Qe2) range.
enum class QuantizationSystem : std::uint8_t { Qe1, Qe2 };

std::string_view name(QuantizationSystem system);

}  // namespace pelvane::constraints
