// The descriptive header records of a CPL: content kind, versions, locales, extension properties
// and the composition timecode (ST 2067-3). Members follow the XML element order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cpl/value_types.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"

namespace pelvane::cpl {

// The ContentKind element: the kind text and its optional scope attribute.
struct ContentKindElement {
    ContentKind value;
    std::optional<std::string> scope;  // trimmed; white space only counts as absent

    friend bool operator==(const ContentKindElement&, const ContentKindElement&) = default;
};

struct ContentVersion {
    std::string id;  // kept as text: content version ids are not always UUIDs
    std::optional<LanguageString> label_text;

    friend bool operator==(const ContentVersion&, const ContentVersion&) = default;
};

struct ContentVersionList {
    std::vector<ContentVersion> content_version;  // one or more

    friend bool operator==(const ContentVersionList&, const ContentVersionList&) = default;
};

struct LanguageList {
    std::vector<LanguageTag> language;  // one or more, each stored as read (not trimmed)

    friend bool operator==(const LanguageList&, const LanguageList&) = default;
};

struct RegionList {
    std::vector<std::string> region;  // one or more

    friend bool operator==(const RegionList&, const RegionList&) = default;
};

// The Audience element: its scope attribute (untrimmed) and its text.
struct AudienceElement {
    std::optional<std::string> scope;
    std::optional<std::string> text;

    friend bool operator==(const AudienceElement&, const AudienceElement&) = default;
};

struct ContentMaturityRating {
    std::string agency;
    std::optional<std::string> rating;
    std::optional<AudienceElement> audience;

    friend bool operator==(const ContentMaturityRating&, const ContentMaturityRating&) = default;
};

struct ContentMaturityRatingList {
    std::vector<ContentMaturityRating> content_maturity_rating;  // one or more

    friend bool operator==(const ContentMaturityRatingList&,
                           const ContentMaturityRatingList&) = default;
};

struct Locale {
    std::optional<LanguageList> language_list;
    std::optional<RegionList> region_list;
    std::optional<ContentMaturityRatingList> content_maturity_rating_list;

    friend bool operator==(const Locale&, const Locale&) = default;
};

struct LocaleList {
    std::vector<Locale> locale;  // may be empty

    friend bool operator==(const LocaleList&, const LocaleList&) = default;
};

struct ExtensionProperties {
    std::optional<std::string> application_identification;
    std::optional<std::uint32_t> max_cll;   // MaxCLL
    std::optional<std::uint32_t> max_fall;  // MaxFALL

    friend bool operator==(const ExtensionProperties&, const ExtensionProperties&) = default;
};

struct CompositionTimecode {
    std::optional<bool> timecode_drop_frame;
    std::optional<std::uint32_t> timecode_rate;
    std::optional<std::string> timecode_start_address;  // not parsed

    friend bool operator==(const CompositionTimecode&, const CompositionTimecode&) = default;
};

}  // namespace pelvane::cpl
