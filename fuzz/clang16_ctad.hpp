// clang 16 lacks class template argument deduction for aggregates; the one visitor helper of the
// XSD facets gets its deduction guide ahead of its definition.
#pragma once

namespace pelvane::xml::xsd {
namespace {
template <class... F>
struct Overloaded;
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace
}  // namespace pelvane::xml::xsd
