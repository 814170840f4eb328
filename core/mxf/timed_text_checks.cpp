// Timed-text essence checks, run only on fragments that hold a timed-text descriptor.
#include "core/mxf/timed_text_checks.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include <fmt/format.h>

#include "core/mxf/fragment_scan.hpp"
#include "core/types/text.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {
namespace {

using diagnostics::St2067_2_2016_Essence;
using diagnostics::ValidationIssue;

// The registers name the class DCTimedTextDescriptor; the other two are names writers have used.
constexpr std::array<std::string_view, 3> kDescriptorNames = {
    ":TimedTextDescriptor", ":IMFTimedTextDescriptor", ":DCTimedTextDescriptor"};

// The IMSC profile designators of the W3C TTML profile registry.
constexpr std::array<std::string_view, 4> kImscNamespaces = {
    "http://www.w3.org/ns/ttml/profile/imsc1/text",
    "http://www.w3.org/ns/ttml/profile/imsc1/image",
    "http://www.w3.org/ns/ttml/profile/imsc1.1/text",
    "http://www.w3.org/ns/ttml/profile/imsc1.1/image",
};

// These are compared exactly after trimming, so case matters: "Image/PNG" is rejected.
constexpr std::array<std::string_view, 2> kResourceTypes = {"image/png",
                                                            "application/x-font-opentype"};

// Byte 13 of a generic-container label is the mapping kind; 0x13 is timed text.
constexpr std::size_t kMappingKindByte = 13;

// Exact membership in a fixed list. Neither caller folds case or strips a trailing slash through
// it.
bool is_one_of(std::string_view value, std::span<const std::string_view> accepted) {
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// Folds only ASCII A to Z, and strings of unequal length never match. So "utf-8" equals "UTF-8"
// but "UTF-8 " does not, and callers trim first.
bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::vector<ValidationIssue> check_timed_text(std::string_view fragment,
                                              const std::filesystem::path& path) {
    std::vector<ValidationIssue> findings;
    // Any descriptor name found anywhere in the fragment marks it as timed text. Each name starts
    // with its colon, so it matches only right after a prefix: "r0:MyTimedTextDescriptor" and the
    // resource sub-descriptors do not count.
    const bool timed_text =
        std::any_of(kDescriptorNames.begin(), kDescriptorNames.end(),
                    [&](std::string_view name) { return contains(fragment, name); });
    // Fragments of any other essence get an empty list and skip every check below.
    if (!timed_text) return findings;

    // The path is turned into text once for all messages, while the location keeps the path
    // itself.
    const std::string shown = xml::utf8::to_lossy(path.native());
    // Each finding's location holds only the file. Findings are appended in the order the checks
    // below run.
    const auto add = [&](St2067_2_2016_Essence code, std::string message) {
        diagnostics::Location location;
        location.file = path;
        findings.push_back(
            ValidationIssue::from_code(code, std::move(message)).with_location(location));
    };

    // Each single-valued check runs only when its field is present, so a missing field draws no
    // finding. A ContainerFormat that parse_ul_bytes cannot read as a label is skipped as well.
    if (const auto value = extract_field(fragment, "ContainerFormat")) {
        const auto label = parse_ul_bytes(*value);
        // Index 13, counting from 0, is the 14th byte, which the message calls byte 14. For
        // example, ...0d010301.02130101 has 0x13 there and passes. ...02011301 has 0x01 there and
        // fails, even though 0x13 follows it.
        if (label && (*label)[kMappingKindByte] != 0x13) {
            add(St2067_2_2016_Essence::TimedTextMappingKindNot0x13,
                fmt::format("MXF {} timed-text ContainerFormat UL byte 14 = 0x{:02x} — ST 429-5 "
                            "§7 requires Mapping Kind = 0x13 for IMSC. ContainerFormat = {}",
                            shown, (*label)[kMappingKindByte], types::trim(*value)));
        }
    }
    if (const auto value = extract_field(fragment, "UCSEncoding")) {
        // The value is trimmed before comparing, so " Utf8 " passes. Both the hyphenated and the
        // unhyphenated spelling are accepted.
        const std::string_view encoding = types::trim(*value);
        if (!equals_ascii_ignoring_case(encoding, "UTF-8") &&
            !equals_ascii_ignoring_case(encoding, "UTF8")) {
            add(St2067_2_2016_Essence::TimedTextUCSEncodingNotUTF8,
                fmt::format("MXF {} TimedTextDescriptor UCSEncoding = '{}' — ST 2067-2 §5.4 "
                            "requires UTF-8.",
                            shown, encoding));
        }
    }
    if (const auto value = extract_field(fragment, "NamespaceURI")) {
        // Compared exactly after trimming, so the bare TTML namespace fails, and so does a
        // designator with a trailing slash.
        const std::string_view uri = types::trim(*value);
        if (!is_one_of(uri, kImscNamespaces)) {
            add(St2067_2_2016_Essence::TimedTextNamespaceNotIMSC,
                fmt::format("MXF {} TimedTextDescriptor NamespaceURI = '{}' — ST 2067-2 §5.4 "
                            "requires one of the IMSC1 profile namespaces (text or image, 1.0 or "
                            "1.1).",
                            shown, uri));
        }
    }
    // Every MIMEType in the fragment is judged, with one finding per unaccepted value. A fragment
    // with no resources draws none.
    for (const auto& value : extract_all_fields(fragment, "MIMEType")) {
        const std::string_view type = types::trim(value);
        if (is_one_of(type, kResourceTypes)) continue;
        add(St2067_2_2016_Essence::TimedTextResourceMIMETypeUnsupported,
            fmt::format("MXF {} TimeTextResourceSubDescriptor MIMEType = '{}' — ST 2067-2 "
                        "§5.4.5/6 requires image/png or application/x-font-opentype.",
                        shown, type));
    }
    return findings;
}

}  // namespace pelvane::mxf_checks
