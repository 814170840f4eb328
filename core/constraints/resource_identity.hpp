// Whether a repeated Resource of a CPL is the same Resource written again (ST 2067-3: "no two
// Resources shall have the same Id value unless they are identical"), judged on the CPL's text.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/cpl/composition_playlist.hpp"
#include "xml/dom.hpp"

namespace pelvane::constraints {

// Two elements of one parsed document are identical when they have the same name, the same
// attributes in any order and the same child elements holding the same text, in order.
// Namespace prefixes and declarations, comments, processing instructions and white space
// between elements do not count; the text of an element is compared exactly.
bool identical_elements(const xml::Document& document, xml::NodeId a, xml::NodeId b);

// Where a Resource stands in the CPL model: segment, kind, the sequence's position among the
// sequences of its kind, and the Resource's position in that sequence.
struct ResourcePlace {
    std::size_t segment = 0;
    cpl::SequenceKind kind = cpl::SequenceKind::MainImage;
    std::size_t sequence = 0;
    std::size_t resource = 0;
};

// The Resource elements of a parsed CPL text, found by the places the CPL model gives them
// (elements matched by local name, as the CPL reader matches them).
class ResourceElements {
  public:
    explicit ResourceElements(const xml::Document& document);

    // None when the text holds no Resource at that place.
    std::optional<xml::NodeId> find(const ResourcePlace& place) const;

  private:
    // Per segment, per kind, per sequence: the Resource elements in order.
    using Sequences = std::vector<std::vector<xml::NodeId>>;
    std::vector<std::array<Sequences, 8>> segments_;
};

// Judges repeats of one CPL. The text is parsed (or the schema check's parse taken) and indexed
// only when the first repeat is judged; a CPL without its text, or whose text does not parse,
// has no identical repeats.
class RepeatedResources {
  public:
    // `parsed` is the CPL's text as the schema check parsed it, when it did.
    RepeatedResources(const cpl::CompositionPlaylist& cpl, const xml::Document* parsed);

    bool identical(const ResourcePlace& first, const ResourcePlace& repeat);

  private:
    const cpl::CompositionPlaylist& cpl_;
    const xml::Document* document_;
    std::optional<xml::Document> own_;
    std::optional<ResourceElements> elements_;
    bool prepared_ = false;
};

}  // namespace pelvane::constraints
