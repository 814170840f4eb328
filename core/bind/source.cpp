// Value text of a member's source.
#include "core/bind/source.hpp"

#include "core/bind/text.hpp"

namespace pelvane::bind {

// Attribute and gathered-text sources return their stored value; an element source gathers its
// text now and fails if the element holds a child element.
std::expected<std::string, BindError> Source::text() const {
    if (kind_ != Kind::Element) return std::string(value_);
    std::string out;
    if (auto appended = append_element_text(*document_, node_, label_, out); !appended) {
        return std::unexpected(std::move(appended.error()));
    }
    return out;
}

std::size_t Source::line() const {
    // An attribute is located at its name, not at its owner element.
    if (attribute_ != nullptr) return document_->offset_line(attribute_->name_offset);
    return document_->node_line(node_);
}

std::size_t Source::column() const {
    if (attribute_ != nullptr) return document_->offset_column(attribute_->name_offset);
    return document_->node_column(node_);
}

BindError Source::located(BindError error) const {
    // A position already set, such as the child element's position from append_element_text, is
    // kept.
    if (!error.line) error.at(line(), column());
    return error;
}

}  // namespace pelvane::bind
