// Sequence access over the eight sequence lists.
#include "core/cpl/timeline.hpp"
#include "core/cpl/value_types.hpp"

#include <gtest/gtest.h>

namespace pelvane::cpl {
namespace {

// Each field is stamped from the tag so a result can be traced back to its sequence: tag 4 gives
// id byte 4, track id byte 104 and four resources. Tags stay below 156, so tag + 100 still fits in
// a byte.
template <SequenceKind Kind>
Sequence<Kind> make_sequence(std::uint8_t tag) {
    Sequence<Kind> sequence;
    sequence.id.bytes[0] = tag;
    sequence.track_id.bytes[0] = static_cast<std::uint8_t>(tag + 100);
    sequence.resource_list.resource.resize(tag);
    return sequence;
}

// Five sequences go into four lists in mixed order, but only four come out. They are grouped list
// by list (main image, then subtitles, then ISXD) and keep push order inside a list, and the
// marker is left out.
TEST(SequenceList, AllSequencesTypedSkipsMarkersAndKeepsListOrder) {
    SequenceList list;
    list.isxd_sequence.push_back(make_sequence<SequenceKind::ISXD>(4));
    list.main_image_sequence.push_back(make_sequence<SequenceKind::MainImage>(1));
    list.marker_sequence.push_back(make_sequence<SequenceKind::Marker>(9));
    list.main_image_sequence.push_back(make_sequence<SequenceKind::MainImage>(2));
    list.subtitles_sequence.push_back(make_sequence<SequenceKind::Subtitles>(3));

    const auto typed = list.all_sequences_typed();
    ASSERT_EQ(typed.size(), 4u);
    const std::pair<std::string_view, std::uint8_t> expected[] = {
        {"MainImage", 1}, {"MainImage", 2}, {"Subtitles", 3}, {"ISXD", 4}};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        EXPECT_EQ(typed[i].kind, expected[i].first);
        EXPECT_EQ(typed[i].sequence.id().bytes[0], expected[i].second);
        // The expected byte is promoted to int before the addition, so the comparison sees 101,
        // not a wrapped byte.
        EXPECT_EQ(typed[i].sequence.track_id().bytes[0], expected[i].second + 100);
        EXPECT_EQ(typed[i].sequence.resource_list().resource.size(), expected[i].second);
    }
    // The untyped view must list the same sequences in the same order. Comparing the address of
    // each id shows that both views refer to the same stored object, not just to equal values.
    const auto plain = list.all_sequences();
    ASSERT_EQ(plain.size(), typed.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(&plain[i].id(), &typed[i].sequence.id());
    }
}

// The lists are filled in an order unlike the result, so the expected vector pins both the order
// in which all_sequences_typed visits these four lists and the name it gives each kind.
TEST(SequenceList, EveryNonMarkerKindHasItsName) {
    SequenceList list;
    list.hearing_impaired_captions_sequence.emplace_back();
    list.forced_narrative_sequence.emplace_back();
    list.iab_sequence.emplace_back();
    list.main_audio_sequence.emplace_back();
    std::vector<std::string_view> kinds;
    for (const auto& typed : list.all_sequences_typed()) kinds.push_back(typed.kind);
    EXPECT_EQ(kinds, (std::vector<std::string_view>{"MainAudio", "HearingImpairedCaptions",
                                                    "ForcedNarrative", "IAB"}));
}

}  // namespace
}  // namespace pelvane::cpl
