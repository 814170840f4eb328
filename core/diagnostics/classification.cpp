// Names of the classification enumerations and the code-to-source rule.
#include "core/diagnostics/classification.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace pelvane::diagnostics {
namespace {

// Each name table is indexed by the enumerator's underlying value, so entries must follow the
// enum's declaration order. A new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 4> kSeverityNames = {"Info", "Warning", "Error", "Critical"};

constexpr std::array<std::string_view, 14> kCategoryNames = {
    "Structure", "Schema", "Reference", "Asset", "Timing",   "Encoding", "Container",
    "Audio",     "Video",  "Subtitle",  "Data",  "Metadata", "Security", "StudioSpecific",
};

constexpr std::array<std::string_view, 3> kSourceNames = {"XsdLayer", "ProseRule",
                                                          "EngineInternal"};

constexpr std::array<std::string_view, 3> kProfileNames = {"Minimal", "SMPTE", "Custom"};

// Converts the enumerator to its position and indexes the table. The value must be a declared
// enumerator, because std::array::operator[] does no bounds check.
template <std::size_t N, typename E>
std::string_view lookup(const std::array<std::string_view, N>& names, E value) {
    return names[static_cast<std::size_t>(value)];
}

}  // namespace

std::string_view to_string(IssueSeverity severity) {
    return lookup(kSeverityNames, severity);
}

std::string_view name(Category::Kind kind) {
    return lookup(kCategoryNames, kind);
}

// StudioSpecific shows its studio text in place of its kind name.
std::string to_string(const Category& category) {
    if (category.kind == Category::Kind::StudioSpecific) return category.studio;
    return std::string(name(category.kind));
}

// Prefixes are tested only at the start, XSD first. "XSD/Foo" is XsdLayer,
// "PELVANE:Mxf/OpenFailed" is EngineInternal, and "ST377-1:2011:5/NotMxf" or an empty code falls
// to ProseRule.
IssueSource issue_source_from_code(std::string_view code) {
    if (code.starts_with("XSD/")) return IssueSource::XsdLayer;
    if (code.starts_with("PELVANE:") || code.starts_with("PELVANE/")) {
        return IssueSource::EngineInternal;
    }
    return IssueSource::ProseRule;
}

std::string_view to_string(IssueSource source) {
    return lookup(kSourceNames, source);
}

std::string_view to_string(ValidationProfile profile) {
    return lookup(kProfileNames, profile);
}

void to_json(nlohmann::ordered_json& json, IssueSeverity severity) {
    json = std::string(to_string(severity));
}

// StudioSpecific becomes a one-key object so its free text cannot be mistaken for a fixed kind
// name. Every other kind is a plain string.
void to_json(nlohmann::ordered_json& json, const Category& category) {
    if (category.kind != Category::Kind::StudioSpecific) {
        json = std::string(name(category.kind));
        return;
    }
    json = nlohmann::ordered_json::object();
    json["StudioSpecific"] = category.studio;
}

void to_json(nlohmann::ordered_json& json, IssueSource source) {
    json = std::string(to_string(source));
}

void to_json(nlohmann::ordered_json& json, ValidationProfile profile) {
    json = std::string(to_string(profile));
}

}  // namespace pelvane::diagnostics
