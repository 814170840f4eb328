// Wildcard namespace tests and the intersection of two attribute wildcards.
#include "xml/xsd/wildcard.hpp"

#include <algorithm>

namespace pelvane::xml::xsd {

namespace {

using Kind = NamespaceConstraint::Kind;

// Exact string match: a list entry "##local" is compared as text like any namespace.
bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty result means no namespace satisfies both constraints. The caller reads nullopt as "no
// wildcard", not as a constraint that matches nothing.
std::optional<NamespaceConstraint> list_or_none(std::vector<std::string> entries) {
    if (entries.empty()) return std::nullopt;
    return NamespaceConstraint{Kind::List, std::nullopt, std::move(entries)};
}

// L minus "##local" minus x (x absent removes nothing further).
std::optional<NamespaceConstraint> list_minus_other(const std::vector<std::string>& list,
                                                    const std::optional<std::string>& x) {
    // For example, {"##local", "urn:a", "urn:t"} minus "urn:t" leaves {"urn:a"}, because ##other
    // also excludes unqualified names.
    std::vector<std::string> out;
    for (const std::string& entry : list)
        if (entry != "##local" && !(x && entry == *x)) out.push_back(entry);
    return list_or_none(std::move(out));
}

// Returns the set of namespaces both constraints allow, or nullopt when it is empty or cannot be
// expressed. Any is the identity on either side.
std::optional<NamespaceConstraint> intersect_constraints(const NamespaceConstraint& a,
                                                         const NamespaceConstraint& b) {
    if (a.kind == Kind::Any) return b;
    if (b.kind == Kind::Any) return a;
    switch (a.kind) {
        case Kind::Other:
            // Two ##other constraints yield a's excluded namespace.
            if (b.kind == Kind::Other) return a;
            if (b.kind == Kind::List) return list_minus_other(b.list, a.namespace_uri);
            return std::nullopt;
        case Kind::Local:
            if (b.kind == Kind::Local) return a;
            if (b.kind == Kind::List && contains(b.list, "##local")) return a;
            return std::nullopt;
        case Kind::TargetNamespace:
            if (b.kind == Kind::TargetNamespace) return a;
            if (b.kind == Kind::List && a.namespace_uri && contains(b.list, *a.namespace_uri))
                return a;
            return std::nullopt;
        case Kind::List:
            switch (b.kind) {
                case Kind::Other:
                    return list_minus_other(a.list, b.namespace_uri);
                case Kind::Local:
                    if (contains(a.list, "##local")) return b;
                    return std::nullopt;
                case Kind::TargetNamespace:
                    if (b.namespace_uri && contains(a.list, *b.namespace_uri)) return b;
                    return std::nullopt;
                // Keeps a's entries that b also lists, in a's order.
                case Kind::List: {
                    std::vector<std::string> out;
                    for (const std::string& entry : a.list)
                        if (contains(b.list, entry)) out.push_back(entry);
                    return list_or_none(std::move(out));
                }
                case Kind::Any:
                    break;
            }
            return std::nullopt;
        case Kind::Any:
            break;
    }
    return std::nullopt;
}

}  // namespace

// The result keeps the greater process_contents of the two, by the enum's declared order.
std::optional<AttributeWildcard> AttributeWildcard::intersect(const AttributeWildcard& a,
                                                              const AttributeWildcard& b) {
    std::optional<NamespaceConstraint> constraint =
        intersect_constraints(a.namespace_constraint, b.namespace_constraint);
    if (!constraint) return std::nullopt;
    return AttributeWildcard{std::move(*constraint),
                             std::max(a.process_contents, b.process_contents)};
}

// An absent namespace_uri means an unqualified name.
bool wildcard_allows_namespace(const NamespaceConstraint& constraint,
                               std::optional<std::string_view> namespace_uri) {
    switch (constraint.kind) {
        case Kind::Any:
            return true;
        case Kind::Other:
            if (!namespace_uri) return false;
            // ##other never admits unqualified names. With no recorded namespace to exclude, it
            // admits every qualified one.
            return !constraint.namespace_uri || *namespace_uri != *constraint.namespace_uri;
        case Kind::Local:
            return !namespace_uri;
        case Kind::TargetNamespace:
            // With either side absent, only an unqualified name against an absent target namespace
            // matches.
            if (!namespace_uri || !constraint.namespace_uri)
                return !namespace_uri && !constraint.namespace_uri;
            return *namespace_uri == *constraint.namespace_uri;
        case Kind::List:
            // A list admits an unqualified name only through its "##local" entry.
            if (!namespace_uri) return contains(constraint.list, "##local");
            return contains(constraint.list, *namespace_uri);
    }
    return false;
}

}  // namespace pelvane::xml::xsd
