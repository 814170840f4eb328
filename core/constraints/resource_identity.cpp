// Identity of repeated Resources, element by element on the CPL's parsed text.
#include "core/constraints/resource_identity.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "xml/parser.hpp"

namespace pelvane::constraints {

namespace {

// One item of an element's content: a child element, or the text between two of them
// (adjacent text and CDATA joined, comments and processing instructions left out).
struct ContentItem {
    // Set for a child element, whose text then stays empty; unset for a run of text.
    std::optional<xml::NodeId> element;
    std::string text;
};

// Only the four XML white-space characters count; an empty string counts as white space.
bool is_xml_space(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Starts a new text item only at the start or after an element, so text and CDATA split only by a
// comment join: "t<![CDATA[u]]>" and "t<!-- -->u" both give "tu".
std::vector<ContentItem> content_of(const xml::Document& document, xml::NodeId element) {
    std::vector<ContentItem> items;
    bool holds_elements = false;
    for (xml::OptNodeId child = document.node(element)->first_child; child;
         child = document.node(*child)->next_sibling) {
        switch (document.kind(*child)) {
            case xml::NodeKind::Element:
                items.push_back({*child, {}});
                holds_elements = true;
                break;
            case xml::NodeKind::Text:
            case xml::NodeKind::CData:
                if (items.empty() || items.back().element) items.push_back({});
                items.back().text += document.text(*child);
                break;
            default:
                break;
        }
    }
    // Between child elements white space is layout, not content.
    if (holds_elements) {
        // Runs only when child elements are present. An element holding nothing but white space
        // keeps it as its text, so <b> </b> has one item and <b/> none, and the two differ.
        std::erase_if(items, [](const ContentItem& item) {
            return !item.element && is_xml_space(item.text);
        });
    }
    return items;
}

// Prefixes are ignored: names match on namespace URI and local name.
bool same_name(const xml::QName& a, const xml::QName& b) {
    return a.local_name == b.local_name && a.namespace_uri == b.namespace_uri;
}

// Every attribute of each has its equal in the other. Both ways: two prefixes of one namespace
// can give an element two attributes of one expanded name.
bool same_attributes(const xml::Element& a, const xml::Element& b) {
    // Equal counts plus containment both ways. One way alone would match p:n="1" q:n="1" against
    // p:n="1" q:n="2", since each attribute of the first finds the second's p:n.
    if (a.attributes.size() != b.attributes.size()) return false;
    const auto each_found_in = [](const xml::Element& from, const xml::Element& in) {
        return std::all_of(
            from.attributes.begin(), from.attributes.end(), [&](const xml::Attribute& x) {
                return std::any_of(in.attributes.begin(), in.attributes.end(),
                                   [&](const xml::Attribute& y) {
                                       return same_name(x.name, y.name) && x.value == y.value;
                                   });
            });
    };
    return each_found_in(a, b) && each_found_in(b, a);
}

// The child elements of `parent` with this local name (any prefix): the first, or all of them.
std::optional<xml::NodeId> first_child_named(const xml::Document& document, xml::NodeId parent,
                                             std::string_view name) {
    // Matches on local name only, whatever the namespace, and returns the first match in document
    // order.
    for (xml::OptNodeId child = document.node(parent)->first_child; child;
         child = document.node(*child)->next_sibling) {
        const xml::Element* element = document.element(*child);
        if (element && element->name.local_name == name) return *child;
    }
    return std::nullopt;
}

// The same walk as first_child_named, gathering every match in document order.
std::vector<xml::NodeId> children_named(const xml::Document& document, xml::NodeId parent,
                                        std::string_view name) {
    std::vector<xml::NodeId> out;
    for (xml::OptNodeId child = document.node(parent)->first_child; child;
         child = document.node(*child)->next_sibling) {
        const xml::Element* element = document.element(*child);
        if (element && element->name.local_name == name) out.push_back(*child);
    }
    return out;
}

struct SequenceName {
    std::string_view local_name;
    cpl::SequenceKind kind;
};

// The sequence elements the CPL reader reads, by local name.
constexpr std::array<SequenceName, 9> kSequenceNames = {{
    {"MarkerSequence", cpl::SequenceKind::Marker},
    {"MainImageSequence", cpl::SequenceKind::MainImage},
    {"MainAudioSequence", cpl::SequenceKind::MainAudio},
    {"SubtitlesSequence", cpl::SequenceKind::Subtitles},
    {"MainSubtitleSequence", cpl::SequenceKind::Subtitles},
    {"HearingImpairedCaptionsSequence", cpl::SequenceKind::HearingImpairedCaptions},
    {"ForcedNarrativeSequence", cpl::SequenceKind::ForcedNarrative},
    {"IABSequence", cpl::SequenceKind::IAB},
    {"ISXDSequence", cpl::SequenceKind::ISXD},
}};

// Linear search of kSequenceNames; both subtitle spellings give one kind.
std::optional<cpl::SequenceKind> sequence_kind(std::string_view local_name) {
    for (const auto& entry : kSequenceNames) {
        if (entry.local_name == local_name) return entry.kind;
    }
    return std::nullopt;
}

}  // namespace

bool identical_elements(const xml::Document& document, xml::NodeId a, xml::NodeId b) {
    const xml::Element* x = document.element(a);
    const xml::Element* y = document.element(b);
    // A node on either side that is not an element gives false.
    if (!x || !y || !same_name(x->name, y->name) || !same_attributes(*x, *y)) return false;
    const std::vector<ContentItem> first = content_of(document, a);
    const std::vector<ContentItem> second = content_of(document, b);
    // Content is compared position by position after layout white space is dropped. Child elements
    // recurse and text must match byte for byte, so "t u" and "tu", or an Id in other letter case,
    // differ.
    if (first.size() != second.size()) return false;
    for (std::size_t k = 0; k < first.size(); ++k) {
        const ContentItem& p = first[k];
        const ContentItem& q = second[k];
        // An element facing text at the same position fails here, before either optional is
        // dereferenced.
        if (p.element.has_value() != q.element.has_value()) return false;
        if (p.element ? !identical_elements(document, *p.element, *q.element) : p.text != q.text) {
            return false;
        }
    }
    return true;
}

ResourceElements::ResourceElements(const xml::Document& document) {
    const std::optional<xml::NodeId> root = document.document_element();
    // A document with no root or no SegmentList leaves segments_ empty, so every find returns
    // none.
    if (!root) return;
    const auto segment_list = first_child_named(document, *root, "SegmentList");
    if (!segment_list) return;
    for (xml::NodeId segment : children_named(document, *segment_list, "Segment")) {
        // Each Segment gets a slot even without a SequenceList, so segment indices match the
        // model's positions.
        auto& kinds = segments_.emplace_back();
        const auto sequence_list = first_child_named(document, segment, "SequenceList");
        if (!sequence_list) continue;
        for (xml::OptNodeId child = document.node(*sequence_list)->first_child; child;
             child = document.node(*child)->next_sibling) {
            const xml::Element* element = document.element(*child);
            if (!element) continue;
            const auto kind = sequence_kind(element->name.local_name);
            // Unknown names get no slot, so positions count only sequences of known kinds.
            if (!kind) continue;
            // The sequence takes its slot before its ResourceList is looked for, so a sequence
            // without one still holds its position, with no Resources.
            auto& resources = kinds[static_cast<std::size_t>(*kind)].emplace_back();
            if (const auto list = first_child_named(document, *child, "ResourceList")) {
                resources = children_named(document, *list, "Resource");
            }
        }
    }
}

std::optional<xml::NodeId> ResourceElements::find(const ResourcePlace& place) const {
    // Every level is bounds-checked; any index out of range gives none instead of throwing.
    if (place.segment >= segments_.size()) return std::nullopt;
    const Sequences& sequences = segments_[place.segment][static_cast<std::size_t>(place.kind)];
    if (place.sequence >= sequences.size()) return std::nullopt;
    const auto& resources = sequences[place.sequence];
    if (place.resource >= resources.size()) return std::nullopt;
    return resources[place.resource];
}

RepeatedResources::RepeatedResources(const cpl::CompositionPlaylist& cpl,
                                     const xml::Document* parsed)
    : cpl_(cpl), document_(parsed) {}

bool RepeatedResources::identical(const ResourcePlace& first, const ResourcePlace& repeat) {
    // Preparation runs once per object. prepared_ is set first, so a text that fails to parse is
    // not parsed again on later calls.
    if (!prepared_) {
        prepared_ = true;
        // The schema check parses only ST 2067-3 CPLs, and fails on text after the root
        // element; such a CPL's text is parsed here, to the root's end as the reader reads it.
        if (!document_ && cpl_.source_xml) {
            xml::ParserOptions options;
            // Stops at the end of the root element, so text after it does not make this parse
            // fail.
            options.stop_after_root_element = true;
            if (auto parsed = xml::Parser::parse(options, cpl_.source_xml->shared())) {
                // own_ keeps the parsed document alive for as long as document_ points into it.
                own_.emplace(std::move(*parsed));
                document_ = &*own_;
            }
        }
        if (document_) elements_.emplace(*document_);
    }
    // Without an index, every repeat is judged not identical.
    if (!elements_) return false;
    const auto a = elements_->find(first);
    const auto b = elements_->find(repeat);
    // Both places must resolve to elements in the text; a place the text lacks gives false.
    return a && b && identical_elements(*document_, *a, *b);
}

}  // namespace pelvane::constraints
