// What a RegXML conversion reports to its caller as it goes, and the caller's label lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mxf/auid.hpp"

namespace pelvane::mxf {

enum class EventCode : std::uint8_t {
    UnknownGroup = 0,       // a set whose class is not in the dictionary
    UnknownProperty = 1,    // an item that is not a member of its set's class
    CircularReference = 4,  // a strong reference back to a set being written
};

struct Event {
    std::string message;
    std::string subject;  // text form of the label or identifier in question
    std::uint8_t severity = 1;
    EventCode code = EventCode::UnknownGroup;
};

class EventHandler {
  public:
    virtual ~EventHandler() = default;
    // True when the event is fatal to the conversion.
    virtual bool handle(const Event& event) = 0;
};

class LabelResolver {
  public:
    virtual ~LabelResolver() = default;
    virtual std::optional<std::string> label_text(const Auid& label) const = 0;
};

}  // namespace pelvane::mxf
