/*
 * Writes value types into a JSON slot that already sits inside its tree, so each container is
 * built in place. A value with a known kind becomes a plain string from json_name. The catch-all
 * kind (Other or Unknown) becomes a one-member object that keeps the value's raw text under that
 * kind's name. An edit rate is always an object, and a language string is a bare string unless it
 * carries a language.
 */
#include "core/bind/value_json.hpp"

#include <string>
#include <string_view>

#include "core/diagnostics/json.hpp"

namespace pelvane::types {
namespace {

using Json = nlohmann::ordered_json;

// A known value as its name, anything else as {key: text}.
template <typename T>
void write_name_or_text(Json& slot, const T& value, typename T::Kind other, std::string_view key) {
    // Any kind other than the catch-all is written as its name alone and loses its text. Only the
    // catch-all keeps the raw text, for example {"Unknown": "<text>"}.
    if (value.kind != other) {
        slot = std::string(json_name(value.kind));
        return;
    }
    diagnostics::make_object(slot, 1);
    diagnostics::add_member(slot, std::string(key)) = value.text;
}

}  // namespace

void write_json(Json& slot, const EditRate& rate) {
    diagnostics::make_object(slot, 2);
    diagnostics::add_member(slot, "numerator") = rate.numerator;
    diagnostics::add_member(slot, "denominator") = rate.denominator;
}

void write_json(Json& slot, const LanguageString& value) {
    // With no language the text alone is written, so a reader tells the two forms apart by whether
    // the slot is a string or an object.
    if (!value.language) {
        slot = value.text;
        return;
    }
    diagnostics::make_object(slot, 2);
    diagnostics::add_member(slot, "$text") = value.text;
    diagnostics::add_member(slot, "@language") = *value.language;
}

void write_json(Json& slot, const McaTagSymbol& symbol) {
    write_name_or_text(slot, symbol, McaTagSymbol::Kind::Other, "Other");
}

void write_json(Json& slot, const VideoCodec& value) {
    write_name_or_text(slot, value, VideoCodec::Kind::Unknown, "Unknown");
}

void write_json(Json& slot, const ColorPrimaries& value) {
    write_name_or_text(slot, value, ColorPrimaries::Kind::Unknown, "Unknown");
}

void write_json(Json& slot, const TransferCharacteristic& value) {
    write_name_or_text(slot, value, TransferCharacteristic::Kind::Unknown, "Unknown");
}

void write_json(Json& slot, const CodingEquations& value) {
    write_name_or_text(slot, value, CodingEquations::Kind::Unknown, "Unknown");
}

}  // namespace pelvane::types
