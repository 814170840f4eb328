// Spelling tables of the CPL label enumerations.
#include "core/types/labels.hpp"

#include <array>

#include "core/types/text.hpp"

namespace pelvane::types {
namespace {

// One accepted spelling and the kind it reads as. The parse methods scan these tables linearly and
// return the first entry whose text equals the trimmed input exactly.
template <typename Kind>
struct Spelling {
    std::string_view text;
    Kind kind;
};

using MK = MarkerLabel::Kind;
// Indexed by MarkerLabel::Kind, so entry i names the kind with value i. The order must match the
// enum and the size must equal its count of named kinds, because parse casts the index to a Kind
// and to_string casts the Kind back to an index.
constexpr std::array<std::string_view, 8> kMarkerNames = {"FFOC", "LFOC", "FFAC", "LFAC",
                                                          "FFMC", "LFMC", "FFHC", "LFHC"};

using CK = ContentKind::Kind;
// Matching is case-sensitive, so each accepted variant has its own entry and "FEATURE" or
// "Rating-Bump" become Other. All texts are distinct, so entry order does not change any result.
constexpr std::array<Spelling<CK>, 25> kContentKindSpellings = {{
    {"feature", CK::Feature},
    {"Feature", CK::Feature},
    {"trailer", CK::Trailer},
    {"Trailer", CK::Trailer},
    {"test", CK::Test},
    {"Test", CK::Test},
    {"promo", CK::Promo},
    {"Promo", CK::Promo},
    {"teaser", CK::Teaser},
    {"Teaser", CK::Teaser},
    {"rating-bump", CK::RatingBump},
    {"RatingBump", CK::RatingBump},
    {"ratingbump", CK::RatingBump},
    {"advertisement", CK::Advertisement},
    {"Advertisement", CK::Advertisement},
    {"episode", CK::Episode},
    {"Episode", CK::Episode},
    {"short", CK::Short},
    {"Short", CK::Short},
    {"commercial", CK::Commercial},
    {"Commercial", CK::Commercial},
    {"public-service-announcement", CK::PublicServiceAnnouncement},
    {"PublicServiceAnnouncement", CK::PublicServiceAnnouncement},
    {"psa", CK::PublicServiceAnnouncement},
    {"PSA", CK::PublicServiceAnnouncement},
}};

// Display names in ContentKind::Kind order, which to_string reads by the kind's numeric value.
// Other has no entry and is handled before indexing.
constexpr std::array<std::string_view, 11> kContentKindNames = {
    "Feature",
    "Trailer",
    "Test",
    "Promo",
    "Teaser",
    "RatingBump",
    "Advertisement",
    "Episode",
    "Short",
    "Commercial",
    "PublicServiceAnnouncement",
};

using MS = McaTagSymbol::Kind;
// Several spellings can give one kind: "51", "sg51" and "Sg51" all give Sg51. Only exact matches
// count, so "sg71ds" is Other.
constexpr std::array<Spelling<MS>, 32> kMcaSpellings = {{
    {"sg51", MS::Sg51},
    {"Sg51", MS::Sg51},
    {"51", MS::Sg51},
    {"sg71", MS::Sg71},
    {"Sg71", MS::Sg71},
    {"71", MS::Sg71},
    {"sg71DS", MS::Sg71Ds},
    {"Sg71Ds", MS::Sg71Ds},
    {"sgST", MS::SgSt},
    {"sgSt", MS::SgSt},
    {"SgSt", MS::SgSt},
    {"sgMono", MS::SgMono},
    {"SgMono", MS::SgMono},
    {"IAB", MS::Iab},
    {"iab", MS::Iab},
    {"L", MS::Left},
    {"R", MS::Right},
    {"C", MS::Center},
    {"LFE", MS::Lfe},
    {"LFE1", MS::Lfe},
    {"Ls", MS::LeftSurround},
    {"LS", MS::LeftSurround},
    {"Rs", MS::RightSurround},
    {"RS", MS::RightSurround},
    {"Lss", MS::LeftSideSurround},
    {"LSS", MS::LeftSideSurround},
    {"Rss", MS::RightSideSurround},
    {"RSS", MS::RightSideSurround},
    {"Lrs", MS::LeftRearSurround},
    {"LRS", MS::LeftRearSurround},
    {"Rrs", MS::RightRearSurround},
    {"RRS", MS::RightRearSurround},
}};

// The two forms of a symbol: text_form is what to_string and fmt print, and json_name is what
// to_json writes.
struct McaNames {
    std::string_view text_form;
    std::string_view json_name;
};

// One entry per named kind, in McaTagSymbol::Kind order. For example, Kind::Lfe has value 9 and
// reads entry 9, {"LFE", "Lfe"}, so reordering the enum without this table shifts every name.
constexpr std::array<McaNames, 16> kMcaNames = {{
    {"5.1", "Sg51"},
    {"7.1", "Sg71"},
    {"7.1 DS", "Sg71Ds"},
    {"Stereo", "SgSt"},
    {"Mono", "SgMono"},
    {"IAB", "Iab"},
    {"L", "Left"},
    {"R", "Right"},
    {"C", "Center"},
    {"LFE", "Lfe"},
    {"Ls", "LeftSurround"},
    {"Rs", "RightSurround"},
    {"Lss", "LeftSideSurround"},
    {"Rss", "RightSideSurround"},
    {"Lrs", "LeftRearSurround"},
    {"Rrs", "RightRearSurround"},
}};

}  // namespace

// Matching uses the trimmed view, so surrounding white space is ignored but case is not: " FFOC
// \n" gives FFOC, while "ffoc" gives Other.
MarkerLabel MarkerLabel::parse(std::string_view text) {
    const std::string_view trimmed = trim(text);
    for (std::size_t i = 0; i < kMarkerNames.size(); ++i) {
        // The cast is correct only while kMarkerNames follows the enum order. A named label keeps
        // an empty text.
        if (trimmed == kMarkerNames[i]) return {static_cast<MK>(i), {}};
    }
    // Copies the trimmed text, so to_string of this Other returns the input without its
    // surrounding white space.
    return {MK::Other, std::string(trimmed)};
}

ContentKind ContentKind::parse(std::string_view text) {
    const std::string_view trimmed = trim(text);
    for (const auto& spelling : kContentKindSpellings) {
        if (trimmed == spelling.text) return {spelling.kind, {}};
    }
    return {CK::Other, std::string(trimmed)};
}

McaTagSymbol McaTagSymbol::parse(std::string_view text) {
    const std::string_view trimmed = trim(text);
    for (const auto& spelling : kMcaSpellings) {
        if (trimmed == spelling.text) return {spelling.kind, {}};
    }
    return {MS::Other, std::string(trimmed)};
}

// Free-function forms of the three parse methods, with the same results.
MarkerLabel parse_marker_label(std::string_view text) {
    return MarkerLabel::parse(text);
}
ContentKind parse_content_kind(std::string_view text) {
    return ContentKind::parse(text);
}
McaTagSymbol parse_mca_tag_symbol(std::string_view text) {
    return McaTagSymbol::parse(text);
}

// Other returns its own text. Every other kind is looked up by its numeric value, which the check
// keeps inside the table.
std::string to_string(const MarkerLabel& label) {
    if (label.kind == MK::Other) return label.text;
    return std::string(kMarkerNames[static_cast<std::size_t>(label.kind)]);
}

std::string to_string(const ContentKind& kind) {
    if (kind.kind == CK::Other) return kind.text;
    return std::string(kContentKindNames[static_cast<std::size_t>(kind.kind)]);
}

std::string to_string(const McaTagSymbol& symbol) {
    if (symbol.kind == MS::Other) return symbol.text;
    // Prints the text form, not the enum name: Sg51 gives "5.1" and LeftSurround gives "Ls".
    return std::string(kMcaNames[static_cast<std::size_t>(symbol.kind)].text_form);
}

// Other gets the bare name "Other" here, but to_json skips this call for Other and writes
// {"Other": text} instead.
std::string_view json_name(McaTagSymbol::Kind kind) {
    if (kind == MS::Other) return "Other";
    return kMcaNames[static_cast<std::size_t>(kind)].json_name;
}

}  // namespace pelvane::types
