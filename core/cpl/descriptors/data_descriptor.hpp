// The CPL ISXD data descriptor (ST 2067-202) and its container constraints sub-descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/cpl/value_types.hpp"
#include "core/types/edit_rate.hpp"

namespace pelvane::cpl {

// Sub-descriptor found under an ISXD descriptor's SubDescriptors; the instance identifier is its
// only member.
struct ContainerConstraintsSubDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID

    friend bool operator==(const ContainerConstraintsSubDescriptor&,
                           const ContainerConstraintsSubDescriptor&) = default;
};

// Holds at most one container constraints sub-descriptor; it stays disengaged when the
// SubDescriptors element carries none.
struct IsxdSubDescriptors {
    std::optional<ContainerConstraintsSubDescriptor> container_constraints_sub_descriptor;

    friend bool operator==(const IsxdSubDescriptors&, const IsxdSubDescriptors&) = default;
};

// Every member is optional, and the defaulted equality compares them one by one, so a test can
// compare a whole descriptor against a built expected value.
struct ISXDDataEssenceDescriptor {
    std::optional<std::string> instance_id;  // also read from InstanceUID
    std::optional<std::uint32_t> linked_track_id;
    // Numerator and denominator of the SampleRate element.
    std::optional<EditRate> sample_rate;
    std::optional<std::string> data_essence_coding;
    std::optional<std::string> namespace_uri;
    std::optional<IsxdSubDescriptors> sub_descriptors;

    friend bool operator==(const ISXDDataEssenceDescriptor&,
                           const ISXDDataEssenceDescriptor&) = default;
};

}  // namespace pelvane::cpl
