// The namespace URIs that select CPL constraint validators, as ST 2067-2 and ST 2067-21 publish
// them.
#pragma once

#include <string_view>

namespace pelvane::constraints {

inline constexpr std::string_view kCore2013Namespace =
    "http://www.smpte-ra.org/schemas/2067-2/2013";
inline constexpr std::string_view kCore2016Namespace =
    "http://www.smpte-ra.org/schemas/2067-2/2016";
inline constexpr std::string_view kCore2020Namespace = "http://www.smpte-ra.org/ns/2067-2/2020";

inline constexpr std::string_view kApp2E2014Namespace =
    "http://www.smpte-ra.org/schemas/2067-21/2014";
inline constexpr std::string_view kApp2E2015Namespace =
    "http://www.smpte-ra.org/schemas/2067-21/2015";
inline constexpr std::string_view kApp2E2016Namespace =
    "http://www.smpte-ra.org/schemas/2067-21/2016";
inline constexpr std::string_view kApp2E2020Namespace = "http://www.smpte-ra.org/ns/2067-21/2020";
inline constexpr std::string_view kApp2E2021Namespace = "http://www.smpte-ra.org/ns/2067-21/2021";
inline constexpr std::string_view kApp2E2023Namespace = "http://www.smpte-ra.org/ns/2067-21/2023";
// What ST 2067-21:2023 CPLs carry in practice as their ApplicationIdentification.
inline constexpr std::string_view kApp2E5EDNamespace = "http://www.smpte-ra.org/ns/2067-21/5ED";

// The scope URIs whose values the core checks know.
inline constexpr std::string_view kContentKindScope2013 =
    "http://www.smpte-ra.org/schemas/2067-3/2013#content-kind";
inline constexpr std::string_view kStandardMarkersScope2013 =
    "http://www.smpte-ra.org/schemas/2067-3/2013#standard-markers";
inline constexpr std::string_view kStandardMarkersScope2016 =
    "http://www.smpte-ra.org/schemas/2067-3/2016#standard-markers";

}  // namespace pelvane::constraints
