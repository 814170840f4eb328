// The text, boolean and presence readers.
#include "core/bind/values.hpp"

#include <array>

#include <fmt/format.h>

namespace pelvane::bind {
namespace {

// One accepted spelling and the boolean it stands for.
struct BooleanWord {
    std::string_view text;
    bool value;
};

// Matching is exact and case-sensitive, with no trimming, so "TrUe" or " true" is rejected. The
// order does not change any result, since no spelling appears twice.
constexpr std::array<BooleanWord, 18> kBooleanWords = {{
    {"true", true},
    {"1", true},
    {"True", true},
    {"TRUE", true},
    {"t", true},
    {"Yes", true},
    {"YES", true},
    {"yes", true},
    {"y", true},
    {"false", false},
    {"0", false},
    {"False", false},
    {"FALSE", false},
    {"f", false},
    {"No", false},
    {"NO", false},
    {"no", false},
    {"n", false},
}};

}  // namespace

// Linear scan of the 18 spellings. Any text not in the table, the empty string included, gives
// nullopt.
std::optional<bool> parse_boolean(std::string_view text) {
    for (const auto& word : kBooleanWords) {
        if (word.text == text) return word.value;
    }
    return std::nullopt;
}

std::expected<std::string, BindError> read_text(const Source& source) {
    return source.text();
}

// A failure to get the text is passed on unchanged. Only text that gets no match is wrapped as an
// InvalidValue error, located at the source.
std::expected<bool, BindError> read_boolean(const Source& source) {
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto value = parse_boolean(*text)) return *value;
    return std::unexpected(
        source.located(BindError::invalid_value(fmt::format("Invalid boolean value '{}'", *text))));
}

// Never fails and never reads the source. The reader is only called for a member that occurs, so
// the flag can only be true.
std::expected<bool, BindError> read_presence(const Source&) {
    return true;
}

}  // namespace pelvane::bind
