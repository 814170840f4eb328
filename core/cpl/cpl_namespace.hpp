// CplNamespace: which CPL schema edition a composition playlist declares on its root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include "core/cpl/value_types.hpp"

namespace pelvane::cpl {

inline constexpr std::string_view kCplNamespace2013 = "http://www.smpte-ra.org/schemas/2067-3/2013";
inline constexpr std::string_view kCplNamespace2016 = "http://www.smpte-ra.org/schemas/2067-3/2016";
inline constexpr std::string_view kCplNamespaceDCinema2006 =
    "http://www.smpte-ra.org/schemas/429-7/2006/CPL";

struct CplNamespace {
    struct Imf2013 {
        friend bool operator==(const Imf2013&, const Imf2013&) = default;
    };
    struct Imf2016 {
        friend bool operator==(const Imf2016&, const Imf2016&) = default;
    };
    struct DCinema2006 {
        friend bool operator==(const DCinema2006&, const DCinema2006&) = default;
    };
    // Any other URI, trimmed; empty when the document declares no namespace for its root.
    struct Other {
        std::string uri;
        friend bool operator==(const Other&, const Other&) = default;
    };

    std::variant<Imf2013, Imf2016, DCinema2006, Other> value = Other{};

    template <typename Kind>
    bool is() const {
        return std::holds_alternative<Kind>(value);
    }
    // The URI of an Other namespace; nullptr for the three known kinds.
    const std::string* other_uri() const;

    friend bool operator==(const CplNamespace&, const CplNamespace&) = default;
};

// Classifies the URI found on the root (absent: Other with the empty text). The URI is trimmed of
// Unicode white space and compared exactly with the ST 2067-3:2013, ST 2067-3:2016 and
// ST 429-7:2006 CPL namespaces, in that order.
CplNamespace classify_cpl_namespace(std::optional<std::string_view> uri);

// Debugging form: "Imf2013", "Imf2016", "DCinema2006" or Other("uri").
std::string debug_string(const CplNamespace& ns);

}  // namespace pelvane::cpl
