// The CPL timed-text descriptor (DCTimedTextDescriptor).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"
#include "core/types/language.hpp"

namespace pelvane::cpl {

struct DCTimedTextDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID
    std::optional<std::uint32_t> linked_track_id;
    std::optional<EditRate> sample_rate;
    std::vector<LanguageTag> rfc5646_language_tag_list;  // comma-separated in one element
    std::optional<std::string> namespace_uri;

    friend bool operator==(const DCTimedTextDescriptor&, const DCTimedTextDescriptor&) = default;
};

}  // namespace pelvane::cpl
