// Classification of a CPL's root namespace URI.
#include "core/cpl/cpl_namespace.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/cpl/value_types.hpp"
#include "core/types/text.hpp"
#include "xml/error.hpp"

namespace pelvane::cpl {
namespace {

// Each entry pairs a URI with a capture-free lambda converted to a function pointer, so the table
// stays constexpr and a variant is built only for the matching entry.
struct KnownNamespace {
    std::string_view uri;
    CplNamespace (*make)();
};

constexpr std::array<KnownNamespace, 3> kKnownNamespaces = {{
    {kCplNamespace2013, [] { return CplNamespace{CplNamespace::Imf2013{}}; }},
    {kCplNamespace2016, [] { return CplNamespace{CplNamespace::Imf2016{}}; }},
    {kCplNamespaceDCinema2006, [] { return CplNamespace{CplNamespace::DCinema2006{}}; }},
}};

}  // namespace

const std::string* CplNamespace::other_uri() const {
    const auto* other = std::get_if<Other>(&value);
    return other ? &other->uri : nullptr;
}

// An absent URI gives Other with empty text, the same as an empty one. Otherwise the trimmed text
// is compared exactly, in table order, and kept in Other when nothing matches: "  urn:x  " gives
// Other("urn:x").
CplNamespace classify_cpl_namespace(std::optional<std::string_view> uri) {
    if (!uri) return CplNamespace{CplNamespace::Other{}};
    const std::string_view trimmed = trim(*uri);
    for (const auto& known : kKnownNamespaces) {
        if (trimmed == known.uri) return known.make();
    }
    return CplNamespace{CplNamespace::Other{std::string(trimmed)}};
}

std::string debug_string(const CplNamespace& ns) {
    if (ns.is<CplNamespace::Imf2013>()) return "Imf2013";
    if (ns.is<CplNamespace::Imf2016>()) return "Imf2016";
    if (ns.is<CplNamespace::DCinema2006>()) return "DCinema2006";
    // other_uri cannot be null here, since each known kind has returned above.
    return fmt::format("Other({})", xml::debug_quote(*ns.other_uri()));
}

}  // namespace pelvane::cpl
