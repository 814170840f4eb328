// Component keys and the deep-copying inline type reference.
#include "xml/xsd/types.hpp"

#include <functional>

namespace pelvane::xml::xsd {

// Moves the definition onto the heap, so an InlineTypeRef always starts out owning one TypeDef.
InlineTypeRef::InlineTypeRef(TypeDef def) : def_(std::make_unique<TypeDef>(std::move(def))) {}
// Deep copy: the copy owns a fresh TypeDef and shares nothing with other.
InlineTypeRef::InlineTypeRef(const InlineTypeRef& other)
    : def_(std::make_unique<TypeDef>(*other.def_)) {}
InlineTypeRef& InlineTypeRef::operator=(const InlineTypeRef& other) {
    // Self-assignment leaves the object as it is. Otherwise the old definition is replaced by a
    // deep copy.
    if (this != &other) def_ = std::make_unique<TypeDef>(*other.def_);
    return *this;
}
InlineTypeRef::~InlineTypeRef() = default;

// Example: {absent,"a"} < {"urn:x","a"} < {"urn:y","a"}, and any key with name "a" comes before
// one with name "b".
bool key_less_by_name(const ComponentKey& a, const ComponentKey& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.namespace_uri.has_value() != b.namespace_uri.has_value())
        return !a.namespace_uri.has_value();
    return a.namespace_uri.has_value() && *a.namespace_uri < *b.namespace_uri;
}

// A key with no namespace hashes as its name alone. A present namespace is mixed in, so the same
// name in two namespaces usually lands in different buckets.
std::size_t ComponentKeyHash::operator()(const ComponentKeyView& key) const {
    std::size_t h = std::hash<std::string_view>{}(key.name);
    if (key.namespace_uri) h ^= std::hash<std::string_view>{}(*key.namespace_uri) * 31 + 1;
    return h;
}

}  // namespace pelvane::xml::xsd
