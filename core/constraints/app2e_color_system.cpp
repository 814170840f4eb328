// The colour-system table, one row per system.
#include "core/constraints/app2e_color_system.hpp"

#include <array>

namespace pelvane::constraints {
namespace {

using PK = types::ColorPrimaries::Kind;
using TK = types::TransferCharacteristic::Kind;
using EK = types::CodingEquations::Kind;

// One colour system and the components that identify it. The text is what display_text returns.
struct ColorSystemRow {
    ColorSystem system;
    PK primaries;
    TK transfer;
    std::optional<EK> coding;  // the equations a Y'CbCr picture must name; none: RGB only
    std::string_view text;
};

// The row order must follow the enum, which the static_assert checks. It also decides which system
// wins when RGB components fit several rows: RGB with BT.2020 primaries and BT.2020 transfer gives
// COLOR.5.
constexpr std::array<ColorSystemRow, 8> kColorSystems = {{
    {ColorSystem::Color1, PK::Bt601_625, TK::Bt709, EK::Bt601,
     "COLOR.1 (BT.601-625 / BT.709 / BT.601)"},
    {ColorSystem::Color2, PK::Bt601_525, TK::Bt709, EK::Bt601,
     "COLOR.2 (BT.601-525 / BT.709 / BT.601)"},
    {ColorSystem::Color3, PK::Bt709, TK::Bt709, EK::Bt709, "COLOR.3 (BT.709 / BT.709 / BT.709)"},
    {ColorSystem::Color4, PK::Bt709, TK::XvYcc709, EK::Bt709,
     "COLOR.4 (BT.709 / xvYCC 709 / BT.709)"},
    {ColorSystem::Color5, PK::Bt2020, TK::Bt2020, EK::Bt2020Ncl,
     "COLOR.5 (BT.2020 / BT.2020 / BT.2020 NCL)"},
    {ColorSystem::Color6, PK::P3D65, TK::PqSt2084, std::nullopt, "COLOR.6 (P3 D65 / PQ / RGB)"},
    {ColorSystem::Color7, PK::Bt2020, TK::PqSt2084, EK::Bt2020Ncl,
     "COLOR.7 (BT.2020 / PQ / BT.2020 NCL)"},
    {ColorSystem::Color8, PK::Bt2020, TK::Hlg, EK::Bt2020Ncl,
     "COLOR.8 (BT.2020 / HLG / BT.2020 NCL)"},
}};

// display_text indexes the table by the enum's value, so row i must hold system i. A reordered row
// fails to compile instead of returning the wrong text.
constexpr bool rows_in_enum_order() {
    for (std::size_t i = 0; i < kColorSystems.size(); ++i) {
        if (static_cast<std::size_t>(kColorSystems[i].system) != i) return false;
    }
    return true;
}
static_assert(rows_in_enum_order());

}  // namespace

// There is no bounds check. It relies on every ColorSystem value having its own row.
std::string_view display_text(ColorSystem system) {
    return kColorSystems[static_cast<std::size_t>(system)].text;
}

// The first row whose primaries and transfer match, and whose equations agree, is returned.
// Comparing named equations with COLOR.6's empty coding never matches, so a Y'CbCr picture can't
// be COLOR.6. For example, BT.709 / BT.709 / BT.709 gives COLOR.3, and BT.709 / BT.709 with no
// equations also gives COLOR.3.
std::optional<ColorSystem> color_system_from_components(
    const types::ColorPrimaries& primaries, const types::TransferCharacteristic& transfer,
    const std::optional<types::CodingEquations>& coding_equations) {
    for (const auto& row : kColorSystems) {
        if (row.primaries != primaries.kind || row.transfer != transfer.kind) continue;
        // RGB (no equations) fits every row; named equations must be the row's own.
        if (coding_equations && coding_equations->kind != row.coding) continue;
        return row.system;
    }
    return std::nullopt;
}

// Any value other than Qe1 is named "Qe2".
std::string_view name(QuantizationSystem system) {
    return system == QuantizationSystem::Qe1 ? "Qe1" : "Qe2";
}

}  // namespace pelvane::constraints
