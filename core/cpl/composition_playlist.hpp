// CompositionPlaylist: the CPL model (ST 2067-3), read by parse_cpl and immutable afterwards.
#pragma once

#include <optional>
#include <string>

#include "core/cpl/cpl_namespace.hpp"
#include "core/cpl/essence_descriptor.hpp"
#include "core/cpl/header_elements.hpp"
#include "core/cpl/shared_text.hpp"
#include "core/cpl/timeline.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"
#include "core/types/language.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::cpl {

struct CompositionPlaylist {
    // Read from the children of the root element, in element order.
    ImfUuid id;
    std::optional<LanguageString> annotation;
    std::string issue_date;  // as written; not parsed as a date
    std::optional<LanguageString> issuer;
    std::optional<LanguageString> creator;
    std::optional<LanguageString> content_originator;
    LanguageString content_title;
    // Without a ContentKind element: Other "unknown", no scope.
    ContentKindElement content_kind{ContentKind{ContentKind::Kind::Other, "unknown"}, {}};
    std::optional<ContentVersionList> content_version_list;
    std::optional<EssenceDescriptorList> essence_descriptor_list;
    std::optional<EditRate> edit_rate;
    std::optional<std::string> total_running_time;  // as written
    std::optional<LocaleList> locale_list;
    std::optional<ExtensionProperties> extension_properties;
    std::optional<CompositionTimecode> composition_timecode;
    SegmentList segment_list;

    // Set by the reader, never written to JSON.
    std::optional<SharedText> source_xml;  // the input text, unchanged, shared with the tree
    CplNamespace namespace_;
    bool has_signer = false;
    bool has_signature = false;

    friend bool operator==(const CompositionPlaylist&, const CompositionPlaylist&) = default;
};

}  // namespace pelvane::cpl
