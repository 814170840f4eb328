// The CPL JSON form of the essence descriptor list, derived from the descriptors' member tables:
// keys are the XML element names in member order, every member is written, absent optional
// members are null and lists are arrays.
#include "core/cpl/essence_descriptor.hpp"

#include "core/bind/record.hpp"
#include "core/cpl/essence_descriptor_bind.hpp"

namespace pelvane::cpl {

nlohmann::ordered_json essence_descriptor_to_json(const EssenceDescriptor& descriptor) {
    return bind::to_json_object(descriptor);
}

nlohmann::ordered_json essence_descriptor_list_to_json(const EssenceDescriptorList& list) {
    return bind::to_json_object(list);
}

}  // namespace pelvane::cpl
