// How a finding is classified: severity, category, the checking layer that raised it, and the
// report profile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace pelvane::diagnostics {

// Ordered from least to most severe.
enum class IssueSeverity : std::uint8_t { Info, Warning, Error, Critical };

std::string_view to_string(IssueSeverity severity);

struct Category {
    enum class Kind : std::uint8_t {
        Structure,
        Schema,
        Reference,
        Asset,
        Timing,
        Encoding,
        Container,
        Audio,
        Video,
        Subtitle,
        Data,
        Metadata,
        Security,
        StudioSpecific,
    };

    Kind kind = Kind::Structure;
    std::string studio;  // the text of StudioSpecific; empty otherwise

    static Category studio_specific(std::string text) {
        return {Kind::StudioSpecific, std::move(text)};
    }

    static const Category Structure;
    static const Category Schema;
    static const Category Reference;
    static const Category Asset;
    static const Category Timing;
    static const Category Encoding;
    static const Category Container;
    static const Category Audio;
    static const Category Video;
    static const Category Subtitle;
    static const Category Data;
    static const Category Metadata;
    static const Category Security;

    friend bool operator==(const Category&, const Category&) = default;
};

inline const Category Category::Structure{Category::Kind::Structure, {}};
inline const Category Category::Schema{Category::Kind::Schema, {}};
inline const Category Category::Reference{Category::Kind::Reference, {}};
inline const Category Category::Asset{Category::Kind::Asset, {}};
inline const Category Category::Timing{Category::Kind::Timing, {}};
inline const Category Category::Encoding{Category::Kind::Encoding, {}};
inline const Category Category::Container{Category::Kind::Container, {}};
inline const Category Category::Audio{Category::Kind::Audio, {}};
inline const Category Category::Video{Category::Kind::Video, {}};
inline const Category Category::Subtitle{Category::Kind::Subtitle, {}};
inline const Category Category::Data{Category::Kind::Data, {}};
inline const Category Category::Metadata{Category::Kind::Metadata, {}};
inline const Category Category::Security{Category::Kind::Security, {}};

// The kind's name ("Structure", ..., "StudioSpecific").
std::string_view name(Category::Kind kind);
// Display text: the name, or the studio text for StudioSpecific.
std::string to_string(const Category& category);

// The checking layer that raised a finding; always derived from the code text.
enum class IssueSource : std::uint8_t { XsdLayer, ProseRule, EngineInternal };

// "XSD/..." is XsdLayer, "PELVANE:..." and "PELVANE/..." are EngineInternal, anything else
// ProseRule; prefixes compare case-sensitively.
IssueSource issue_source_from_code(std::string_view code);
std::string_view to_string(IssueSource source);

enum class ValidationProfile : std::uint8_t { Minimal, SMPTE, Custom };

std::string_view to_string(ValidationProfile profile);

void to_json(nlohmann::ordered_json& json, IssueSeverity severity);
// A plain name, or {"StudioSpecific": text}.
void to_json(nlohmann::ordered_json& json, const Category& category);
void to_json(nlohmann::ordered_json& json, IssueSource source);
void to_json(nlohmann::ordered_json& json, ValidationProfile profile);

}  // namespace pelvane::diagnostics
