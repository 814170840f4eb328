// Member tables of the essence descriptor list and its entries for the data-binding layer; a
// record that holds an EssenceDescriptorList can read it with bind::read_record through these.
#pragma once

#include "core/bind/record.hpp"
#include "core/cpl/descriptors/bind_records.hpp"
#include "core/cpl/essence_descriptor.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/uuid.hpp"

namespace pelvane::cpl {

constexpr auto bind_record(bind::Tag<EssenceDescriptor>) {
    using R = EssenceDescriptor;
    return bind::record(
        bind::required<&R::id, bind::adapt<read_uuid_text>>("Id"),
        bind::optional<&R::rgba_descriptor>("RGBADescriptor"),
        bind::optional<&R::cdci_descriptor>("CDCIDescriptor"),
        bind::optional<&R::wave_pcm_descriptor>("WAVEPCMDescriptor"),
        bind::optional<&R::dc_timed_text_descriptor>("DCTimedTextDescriptor"),
        bind::optional<&R::iab_essence_descriptor>("IABEssenceDescriptor"),
        bind::optional<&R::isxd_data_essence_descriptor>("ISXDDataEssenceDescriptor"));
}

constexpr auto bind_record(bind::Tag<EssenceDescriptorList>) {
    return bind::record(
        bind::required_list<&EssenceDescriptorList::essence_descriptor>("EssenceDescriptor"));
}

}  // namespace pelvane::cpl
