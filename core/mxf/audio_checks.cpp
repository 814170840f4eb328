// Audio essence checks. The fragment is read as text: elements are found by local name
// wherever they sit, so the checks hold for any descriptor layout the builder writes.
#include "core/mxf/audio_checks.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "core/mxf/fragment_scan.hpp"
#include "core/types/text.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {
namespace {

using diagnostics::St2067_2_2016_Essence;
using diagnostics::St377_4_2012;
using diagnostics::ValidationIssue;

// Beyond this many missing channel numbers one summary stands for the rest: a hostile
// ChannelCount must not turn into billions of findings.
constexpr std::size_t kMaxMissingChannelFindings = 16;

// Pairs an element name with the finding drawn when no element of that name appears.
// check_group_fields walks the table in order, so the four findings always come out in this order.
struct SoundfieldField {
    std::string_view name;
    St2067_2_2016_Essence code;
};
constexpr std::array<SoundfieldField, 4> kSoundfieldFields = {{
    {"MCATitle", St2067_2_2016_Essence::SoundfieldGroupMissingMCATitle},
    {"MCATitleVersion", St2067_2_2016_Essence::SoundfieldGroupMissingMCATitleVersion},
    {"MCAAudioContentKind", St2067_2_2016_Essence::SoundfieldGroupMissingMCAAudioContentKind},
    {"MCAAudioElementKind", St2067_2_2016_Essence::SoundfieldGroupMissingMCAAudioElementKind},
}};

// Decimal digits after an optional sign ("+" always allowed, "-" only when signed).
template <typename Int>
std::optional<Int> parse_decimal(std::string_view text) {
    // Surrounding white space is ignored, so " 24 " parses. Inner spaces are not ignored, because
    // from_chars must consume all the remaining text.
    text = types::trim(text);
    // One sign at most: "+-5" is no number.
    if (text.starts_with('+')) {
        // Only one leading "+" is stripped. A "-" directly after it is refused, because from_chars
        // would otherwise read "+-5" as -5.
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    // Empty text, either from the start or after the sign, gives nullopt. A second "+" is refused
    // too, since from_chars takes no plus sign.
    if (text.empty() || text.front() == '+') return std::nullopt;
    // An unsigned target takes no minus sign, so a ChannelCount of "-1" is rejected rather than
    // wrapped.
    if (text.front() == '-' && !std::numeric_limits<Int>::is_signed) return std::nullopt;
    Int value{};
    // An out-of-range value, such as "4294967296" for uint32_t, comes back as an error. Trailing
    // text, such as "48000/1" read as a whole number, leaves end short of the text's end. Both
    // give nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "N" or "N/D" in Hz, the quotient truncated toward zero.
std::optional<std::int64_t> sample_rate(std::string_view value) {
    // Trimming before the slash search lets " +96000 / +1 " work, because parse_decimal trims each
    // term again.
    value = types::trim(value);
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return parse_decimal<std::int64_t>(value);
    // A second slash, as in "48000/1/1", makes the whole value unreadable.
    if (value.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    const auto numerator = parse_decimal<std::int64_t>(value.substr(0, slash));
    const auto denominator = parse_decimal<std::int64_t>(value.substr(slash + 1));
    // A zero denominator is refused here, so the caller reports a value such as "48000/0" as
    // unsupported instead of dividing by zero.
    if (!numerator || !denominator || *denominator == 0) return std::nullopt;
    // The one quotient that does not fit.
    if (*numerator == std::numeric_limits<std::int64_t>::min() && *denominator == -1) {
        return std::nullopt;
    }
    // Integer division truncates, so 96001/2 gives 48000 and passes the rate check.
    return *numerator / *denominator;
}

// A channel-layout label of the MCA framework. The labels under 04020210.03 are the ST 429-2
// D-Cinema channel configurations and the D-Cinema application of the framework, not IMF's.
bool is_mca_layout_label(std::string_view value) {
    // The match is case-sensitive, so "060E2B34" fails. The prefix stops before the last digit of
    // the version byte, so 04010101, 0401010b, 0401010d and 0401010f all pass.
    return value.starts_with("urn:smpte:ul:060e2b34.0401010") && contains(value, ".04020210.") &&
           !contains(value, ".04020210.03");
}

// IAB (ST 2067-201) and MGA/S-ADM (ST 2067-203) sound is valid IMF audio without WAVE PCM.
bool is_immersive_or_mga(std::string_view text) {
    // Either descriptor element, anywhere in the text, exempts the fragment from the WAVE PCM
    // finding.
    return count_elements(text, "IABEssenceDescriptor") != 0 ||
           count_elements(text, "MGASoundEssenceDescriptor") != 0;
}

// Holds one fragment and collects its findings in the order run calls the checks. run moves
// findings_ out, so each object is run once.
class AudioChecks {
  public:
    // shown_ is the path converted lossily to UTF-8 for messages. path_ is only a reference, so
    // the caller's path must outlive the object, as it does within check_audio.
    AudioChecks(std::string_view text, const std::filesystem::path& path)
        : text_(text), path_(path), shown_(xml::utf8::to_lossy(path.native())) {}

    std::vector<ValidationIssue> run() {
        // Without a WAVEPCMDescriptor no other check runs. An AudioSampleRate marks the text as
        // audio, and only audio that is neither IAB nor MGA draws the one finding. A picture
        // descriptor, which has no sample rate, draws none.
        if (!contains(text_, "WAVEPCMDescriptor")) {
            if (contains(text_, "AudioSampleRate") && !is_immersive_or_mga(text_)) {
                add(St2067_2_2016_Essence::SoundDescriptorNotWAVEPCM,
                    fmt::format("MXF {} carries audio essence but its descriptor is not a "
                                "WAVEPCMDescriptor — ST 2067-2 §5.3.4.1 requires WAVE PCM",
                                shown_));
            }
            return std::move(findings_);
        }
        check_sample_rate();
        check_quantization();
        // An absent ChannelCount becomes the empty string, which parse_decimal refuses. An absent
        // or unparsable count gives nullopt, which silences only the label-count and
        // channel-number checks.
        const auto channel_count = parse_decimal<std::uint32_t>(
            extract_field(text_, "ChannelCount").value_or(std::string{}));
        // Both counts are taken once and passed to the count and link checks, so those checks
        // judge the same numbers.
        const std::size_t labels = count_elements(text_, "AudioChannelLabelSubDescriptor");
        const std::size_t groups = count_elements(text_, "SoundfieldGroupLabelSubDescriptor");
        check_label_count(channel_count, labels);
        check_group_count(groups);
        check_link_count(labels, groups);
        check_group_links();
        if (channel_count) check_channel_numbers(*channel_count);
        check_channel_assignment();
        check_wrapping();
        check_spoken_language();
        // Group fields are checked only when some group exists; with none, check_group_count has
        // already reported it.
        if (groups != 0) check_group_fields();
        return std::move(findings_);
    }

  private:
    template <typename Code>
    void add(Code code, std::string message) {
        diagnostics::Location location;
        location.file = path_;
        findings_.push_back(
            ValidationIssue::from_code(code, std::move(message)).with_location(location));
    }

    void check_sample_rate() {
        const auto value = extract_field(text_, "AudioSampleRate");
        if (!value) return;
        const auto rate = sample_rate(*value);
        // An unparsable rate also reaches the finding, and the message quotes the raw text, for
        // example "abc".
        if (rate && (*rate == 48000 || *rate == 96000)) return;
        add(St2067_2_2016_Essence::AudioSampleRateUnsupported,
            fmt::format("MXF {} declares AudioSampleRate = {} — ST 2067-2 §5.3.2.2 requires "
                        "48000 Hz or 96000 Hz",
                        shown_, *value));
    }

    void check_quantization() {
        const auto value = extract_field(text_, "QuantizationBits");
        // The comparison is on the trimmed text, so "  24 " passes but "024" draws the finding.
        if (!value || types::trim(*value) == "24") return;
        add(St2067_2_2016_Essence::QuantizationBitsNot24,
            fmt::format("MXF {} declares QuantizationBits = {} — ST 2067-2 §5.3.2.3 requires "
                        "24-bit audio",
                        shown_, *value));
    }

    void check_label_count(std::optional<std::uint32_t> channel_count, std::size_t labels) {
        // With ChannelCount 0 and no labels the counts agree, so nothing is reported.
        if (!channel_count || *channel_count == labels) return;
        add(St2067_2_2016_Essence::ChannelLabelCountMismatch,
            fmt::format("MXF {} declares ChannelCount = {} but carries {} "
                        "AudioChannelLabelSubDescriptor(s) — ST 2067-2 §5.3.6.2 requires one "
                        "label per channel",
                        shown_, *channel_count, labels));
    }

    void check_group_count(std::size_t groups) {
        // Zero groups and two or more groups both draw this finding, with the actual count in the
        // message.
        if (groups == 1) return;
        add(St2067_2_2016_Essence::SoundFieldGroupLabelCount,
            fmt::format("MXF {} carries {} SoundfieldGroupLabelSubDescriptor(s) — ST 2067-2 "
                        "§5.3.6.3 requires exactly one",
                        shown_, groups));
    }

    void check_link_count(std::size_t labels, std::size_t groups) {
        const std::size_t links = count_elements(text_, "MCALinkID");
        // Only a shortfall is reported, so three links for one label and one group pass. Every
        // MCALinkID in the text counts, wherever it sits.
        if (links >= labels + groups) return;
        add(St377_4_2012::MCALinkIDMissing,
            fmt::format("MXF {} carries {} MCALinkID(s) but expected {} ({} channel-label + {} "
                        "soundfield-group). ST 377-4 §6.3.2 requires every MCA sub-descriptor "
                        "to carry an MCALinkID.",
                        shown_, links, labels + groups, labels, groups));
    }

    // A channel's SoundfieldGroupLinkID names the MCALinkID of its soundfield group, which is
    // read inside the group's own element: writers put the channel labels first, so the first
    // MCALinkID of the text is usually a channel's.
    void check_group_links() {
        std::vector<std::string> group_links;
        for (const auto& group : extract_all_fields(text_, "SoundfieldGroupLabelSubDescriptor")) {
            if (auto link = extract_field(group, "MCALinkID")) {
                group_links.emplace_back(types::trim(*link));
            }
        }
        // When no group carries an MCALinkID the channels' links go unjudged; the link-count check
        // reports that shortage instead.
        if (group_links.empty()) return;
        for (const auto& value : extract_all_fields(text_, "SoundfieldGroupLinkID")) {
            const std::string_view link = types::trim(value);
            bool known = false;
            // Links must match exactly after trimming; there is no case folding.
            for (const auto& group_link : group_links) known = known || group_link == link;
            if (known) continue;
            // The message always names the first group's link, even when there are several groups.
            add(St377_4_2012::SoundfieldGroupLinkIDMismatch,
                fmt::format("MXF {} carries an AudioChannelLabelSubDescriptor with "
                            "SoundfieldGroupLinkID '{}' that doesn't match the SoundfieldGroup "
                            "MCALinkID '{}' (ST 377-4 §6.3.2).",
                            shown_, link, group_links.front()));
            // Only the first mismatching channel is reported.
            return;
        }
    }

    void check_channel_numbers(std::uint32_t channel_count) {
        // The set drops duplicates, so two labels with MCAChannelID 2 count once. An unparsable
        // MCAChannelID is skipped, as if the label were absent.
        std::set<std::uint32_t> present;
        for (const auto& value : extract_all_fields(text_, "MCAChannelID")) {
            if (auto number = parse_decimal<std::uint32_t>(value)) present.insert(*number);
        }
        std::uint64_t labelled = 0;
        for (const std::uint32_t number : present) {
            // Numbers outside 1..channel_count, such as 0, or 40 with a count of 18, reduce
            // nothing.
            if (number >= 1 && number <= channel_count) ++labelled;
        }
        // labelled counts distinct numbers within 1..channel_count, so it never exceeds the count
        // and the subtraction cannot wrap.
        const std::uint64_t missing = channel_count - labelled;

        // The first missing numbers lie within the first |present| + 16 numbers.
        std::size_t shown = 0;
        std::uint32_t last = 0;
        // The counter is 64-bit so that ++number cannot wrap when the count is 4294967295, which
        // keeps the loop ending.
        for (std::uint64_t number = 1;
             number <= channel_count && shown < kMaxMissingChannelFindings; ++number) {
            if (present.contains(static_cast<std::uint32_t>(number))) continue;
            last = static_cast<std::uint32_t>(number);
            ++shown;
            add(St2067_2_2016_Essence::MCAChannelIDMissing,
                fmt::format("MXF {} declares ChannelCount = {} but no "
                            "AudioChannelLabelSubDescriptor carries MCAChannelID = {} — every "
                            "channel 1..N must have a label per ST 2067-2 §5.3.6.2.",
                            shown_, channel_count, number));
        }
        // For example, a count of 4294967295 with labels 1 and 2 leaves 4294967293 missing. After
        // findings for 3..18, the summary reports 4294967277 more after 18.
        if (missing <= shown) return;
        add(St2067_2_2016_Essence::MCAChannelIDMissing,
            fmt::format("MXF {} declares ChannelCount = {} but {} more channel number(s) after "
                        "{} have no AudioChannelLabelSubDescriptor carrying them as MCAChannelID "
                        "— every channel 1..N must have a label per ST 2067-2 §5.3.6.2.",
                        shown_, channel_count, missing - shown, last));
    }

    void check_channel_assignment() {
        const auto value = extract_field(text_, "ChannelAssignment");
        if (!value) return;
        const std::string_view trimmed = types::trim(*value);
        if (is_mca_layout_label(trimmed)) return;
        add(St2067_2_2016_Essence::ChannelAssignmentNotMCA,
            fmt::format("MXF {} declares ChannelAssignment = {} — ST 2067-2 §5.3.4.2 requires a "
                        "SMPTE 428-12 MCA channel-layout UL.",
                        shown_, trimmed));
    }

    void check_wrapping() {
        const auto value = extract_field(text_, "ContainerFormat");
        if (!value) return;
        // A value that does not read as a label, such as one too short, draws no finding.
        const auto label = parse_ul_bytes(*value);
        // Byte 14 of a generic-container label is the wrapping: 0x02 for clip wrapping.
        if (!label || (*label)[14] == 0x02) return;
        // The message counts bytes from one, so index 14 appears as byte 15.
        add(St2067_2_2016_Essence::AudioNotClipWrapped,
            fmt::format("MXF {} audio ContainerFormat UL byte 15 = 0x{:02x} — ST 2067-2 §5.3.3 / "
                        "ST 382 §10 require Clip-Wrapped (0x02). ContainerFormat = {}",
                        shown_, (*label)[14], types::trim(*value)));
    }

    void check_spoken_language() {
        // The whole text is searched, so a language declared in any descriptor, such as the
        // soundfield group, satisfies the check.
        if (contains(text_, ":RFC5646SpokenLanguage")) return;
        add(St2067_2_2016_Essence::RFC5646SpokenLanguageMissing,
            fmt::format("MXF {} sound descriptor is missing RFC5646SpokenLanguage — ST 2067-2 "
                        "§5.3 recommends declaring the spoken-language BCP-47 tag.",
                        shown_));
    }

    void check_group_fields() {
        for (const auto& field : kSoundfieldFields) {
            // This is a plain substring search. ":MCATitle" is also found inside
            // ":MCATitleVersion", so a group holding only MCATitleVersion draws no MCATitle
            // finding.
            if (contains(text_, ":" + std::string(field.name))) continue;
            add(field.code,
                fmt::format("MXF {} SoundfieldGroupLabelSubDescriptor is missing {} — ST 2067-2 "
                            "§5.3.6.5 recommends this field for delivery-grade audio MCA.",
                            shown_, field.name));
        }
    }

    // text_ is a view into the caller's fragment, which must stay alive until run returns.
    std::string_view text_;
    const std::filesystem::path& path_;
    std::string shown_;
    std::vector<ValidationIssue> findings_;
};

}  // namespace

// Builds a temporary checker and runs it once, returning its findings in check order.
std::vector<ValidationIssue> check_audio(std::string_view fragment,
                                         const std::filesystem::path& path) {
    return AudioChecks(fragment, path).run();
}

}  // namespace pelvane::mxf_checks
