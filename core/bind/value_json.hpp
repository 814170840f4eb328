// In-place JSON writers of the value types whose form is an object: the same forms as their
// to_json, with every container built inside the tree that holds it, so a failed allocation
// leaves nothing half-built outside what the tree's owner releases. They live in the binding,
// above the in-place builders, because the value types sit below those.
#pragma once

#include <nlohmann/json.hpp>

#include "core/types/edit_rate.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"
#include "core/types/ul.hpp"

// In the types' namespace, where the binding's `write_json(slot, value)` finds them.
namespace pelvane::types {

void write_json(nlohmann::ordered_json& slot, const EditRate& rate);
void write_json(nlohmann::ordered_json& slot, const LanguageString& value);
void write_json(nlohmann::ordered_json& slot, const McaTagSymbol& symbol);
void write_json(nlohmann::ordered_json& slot, const VideoCodec& value);
void write_json(nlohmann::ordered_json& slot, const ColorPrimaries& value);
void write_json(nlohmann::ordered_json& slot, const TransferCharacteristic& value);
void write_json(nlohmann::ordered_json& slot, const CodingEquations& value);

}  // namespace pelvane::types
