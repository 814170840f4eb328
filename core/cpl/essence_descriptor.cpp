// Reading the essence descriptor list through the data-binding layer.
#include "core/cpl/essence_descriptor.hpp"
#include "core/cpl/value_types.hpp"

#include "core/bind/record.hpp"
#include "core/bind/text.hpp"
#include "core/cpl/essence_descriptor_bind.hpp"

namespace pelvane::cpl {

std::expected<EssenceDescriptorList, bind::BindError> read_essence_descriptor_list(
    const xml::Document& document, xml::NodeId element) {
    // A null payload means the node id does not name an element, so there is nothing to bind and
    // the call fails with a structure error.
    const auto* payload = document.element(element);
    if (payload == nullptr) {
        return std::unexpected(
            bind::BindError::structure("EssenceDescriptorList must be an element"));
    }
    // The source is labelled with the element's local name. read_record then fills the list from
    // the member tables in essence_descriptor_bind.hpp, so any error raised inside an entry is
    // returned as it is.
    return bind::read_record<EssenceDescriptorList>(
        bind::Source::element(document, element, bind::local_name(payload->name.local_name)));
}

}  // namespace pelvane::cpl
