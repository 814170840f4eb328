// The CPL essence descriptor list: one entry per descriptor Id that resources name in their
// SourceEncoding, with its reader and its JSON form.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/bind/bind_error.hpp"
#include "core/cpl/descriptors/data_descriptor.hpp"
#include "core/cpl/descriptors/picture_descriptors.hpp"
#include "core/cpl/descriptors/sound_descriptors.hpp"
#include "core/cpl/descriptors/timed_text_descriptor.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/uuid.hpp"
#include "xml/dom.hpp"

namespace pelvane::cpl {

// The six descriptor kinds are independent: an entry may hold none, one or several of them.
struct EssenceDescriptor {
    ImfUuid id;
    std::optional<RGBADescriptor> rgba_descriptor;
    std::optional<CDCIDescriptor> cdci_descriptor;
    std::optional<WAVEPCMDescriptor> wave_pcm_descriptor;
    std::optional<DCTimedTextDescriptor> dc_timed_text_descriptor;
    std::optional<IABEssenceDescriptor> iab_essence_descriptor;
    std::optional<ISXDDataEssenceDescriptor> isxd_data_essence_descriptor;

    friend bool operator==(const EssenceDescriptor&, const EssenceDescriptor&) = default;
};

struct EssenceDescriptorList {
    std::vector<cpl::EssenceDescriptor> essence_descriptor;  // at least one, in document order

    friend bool operator==(const EssenceDescriptorList&, const EssenceDescriptorList&) = default;
};

// Reads an EssenceDescriptorList element with its whole content, from a document parsed with
// namespace processing off (bind::parse_document); members are matched on local names. The
// member tables behind it are in essence_descriptor_bind.hpp.
std::expected<EssenceDescriptorList, bind::BindError> read_essence_descriptor_list(
    const xml::Document& document, xml::NodeId element);

// The CPL JSON form: {"EssenceDescriptor": [...]}, every member written, absent ones as null.
nlohmann::ordered_json essence_descriptor_list_to_json(const EssenceDescriptorList& list);
nlohmann::ordered_json essence_descriptor_to_json(const EssenceDescriptor& descriptor);

}  // namespace pelvane::cpl
