// The namespace test shared by element and attribute wildcards.
#include "xml/xsd/wildcard.hpp"

#include <gtest/gtest.h>

namespace pelvane::xml::xsd {
namespace {

// Each row pairs a constraint with a namespace, where nullopt means the name has no namespace, and
// gives the expected answer. The rows pin down four edge cases. Other rejects both its own target
// and the absent namespace. TargetNamespace with no target admits only the absent namespace.
// "##local" in a List admits the absent namespace. An empty List admits nothing.
TEST(WildcardNamespaces, AllowsByKind) {
    using Kind = NamespaceConstraint::Kind;
    using Ns = std::optional<std::string_view>;
    // The constraint is built from its kind, an optional target namespace and a list of namespace
    // strings, in that order.
    struct Case {
        NamespaceConstraint constraint;
        Ns ns;
        bool allowed;
    };
    const Case cases[] = {
        {{Kind::Any, {}, {}}, std::nullopt, true},
        {{Kind::Any, {}, {}}, Ns("urn:a"), true},
        {{Kind::Other, "urn:t", {}}, Ns("urn:a"), true},
        {{Kind::Other, "urn:t", {}}, Ns("urn:t"), false},
        {{Kind::Other, "urn:t", {}}, std::nullopt, false},
        {{Kind::Other, std::nullopt, {}}, Ns("urn:t"), true},
        {{Kind::Other, std::nullopt, {}}, std::nullopt, false},
        {{Kind::Local, {}, {}}, std::nullopt, true},
        {{Kind::Local, {}, {}}, Ns("urn:a"), false},
        {{Kind::TargetNamespace, "urn:t", {}}, Ns("urn:t"), true},
        {{Kind::TargetNamespace, "urn:t", {}}, std::nullopt, false},
        {{Kind::TargetNamespace, std::nullopt, {}}, std::nullopt, true},
        {{Kind::TargetNamespace, std::nullopt, {}}, Ns("urn:t"), false},
        {{Kind::List, {}, {"urn:a", "##local"}}, std::nullopt, true},
        {{Kind::List, {}, {"urn:a", "##local"}}, Ns("urn:a"), true},
        {{Kind::List, {}, {"urn:a"}}, Ns("urn:b"), false},
        {{Kind::List, {}, {"urn:a"}}, std::nullopt, false},
        {{Kind::List, {}, {}}, Ns("urn:a"), false},
    };
    // The failure message prints the kind as an integer and the namespace, or "(none)" when it is
    // absent, so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_allows_namespace(c.constraint, c.ns), c.allowed)
            << static_cast<int>(c.constraint.kind) << " " << c.ns.value_or("(none)");
}

}  // namespace
}  // namespace pelvane::xml::xsd
