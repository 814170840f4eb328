// Small CPL texts for the reader tests: a valid skeleton whose parts a test replaces.
#pragma once

#include <string>
#include <string_view>
#include "core/cpl/value_types.hpp"

#include <fmt/format.h>

namespace pelvane::cpl::testing {

// Fixed id placed in the Id element of every skeleton.
inline constexpr std::string_view kCplId = "urn:uuid:8e097bb0-cff7-4969-a692-bad47bfb528f";

// One minimal resource with no attributes: just an Id and an IntrinsicDuration of 24.
inline constexpr std::string_view kResource =
    "<Resource><Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>"
    "<IntrinsicDuration>24</IntrinsicDuration></Resource>";

// A sequence element of the given name holding the given resources.
inline std::string sequence(std::string_view name, std::string_view resources = kResource) {
    // Placeholder {0} fills both the opening and closing tag. Every sequence gets the same fixed
    // ids, and passing "" for resources leaves an empty ResourceList.
    return fmt::format(
        "<{0}><Id>urn:uuid:1a2b3c4d-0000-4000-8000-000000000001</Id>"
        "<TrackId>urn:uuid:1a2b3c4d-0000-4000-8000-000000000002</TrackId>"
        "<ResourceList>{1}</ResourceList></{0}>",
        name, resources);
}

// segment("") gives a segment with an empty SequenceList, which the strict structure check
// rejects.
inline std::string segment(std::string_view sequences) {
    return fmt::format(
        "<Segment><Id>urn:uuid:5b5c1d7e-0000-4000-8000-000000000003</Id>"
        "<SequenceList>{}</SequenceList></Segment>",
        sequences);
}

// The defaults build a CPL that reads, with one segment holding one MainImageSequence; tests
// override single fields through designated initializers.
struct CplParts {
    std::string_view root = "CompositionPlaylist";
    std::string_view root_attributes = " xmlns=\"http://www.smpte-ra.org/schemas/2067-3/2016\"";
    std::string_view before_title = "";  // after IssueDate
    std::string_view after_title = "";   // before SegmentList
    std::string segments = segment(sequence("MainImageSequence"));
    std::string_view trailer = "";  // after SegmentList
};

// Slots go in document order: root and attributes, Id, IssueDate, before_title, ContentTitle,
// after_title, SegmentList, then trailer. The root name also closes the document.
inline std::string make_cpl(const CplParts& parts) {
    return fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<{0}{1}>\n  <Id>{2}</Id>\n  <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n{3}"
        "  <ContentTitle>Title</ContentTitle>\n{4}  <SegmentList>{5}</SegmentList>\n{6}</{0}>\n",
        parts.root, parts.root_attributes, kCplId, parts.before_title, parts.after_title,
        parts.segments, parts.trailer);
}

}  // namespace pelvane::cpl::testing
