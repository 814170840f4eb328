// Schema components: the records a schema compiles into and the instance validator reads.
// Components own their texts; a reference to a global component is a ComponentKey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xml/xsd/builtins.hpp"
#include "xml/xsd/facets.hpp"

namespace pelvane::xml::xsd {

inline constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// A global component's identity. An absent namespace is a different key from any present one,
// because the defaulted == compares the optionals.
struct ComponentKey {
    std::optional<std::string> namespace_uri;
    std::string name;

    friend bool operator==(const ComponentKey&, const ComponentKey&) = default;
};

// Absent namespace before any present one, texts byte by byte; local name first.
bool key_less_by_name(const ComponentKey& a, const ComponentKey& b);

// A key made of views, for lookups without building a ComponentKey.
struct ComponentKeyView {
    // Views into strings owned elsewhere, which must outlive the view.
    std::optional<std::string_view> namespace_uri;
    std::string_view name;
};

// The views alias key's own strings, so key must stay alive and unchanged while the result is in
// use.
inline ComponentKeyView view_of(const ComponentKey& key) {
    return {key.namespace_uri ? std::optional<std::string_view>(*key.namespace_uri) : std::nullopt,
            key.name};
}

// is_transparent, here and in ComponentKeyEqual, lets the maps find by ComponentKeyView without
// allocating. A key and its view hash alike, because the key overload goes through view_of.
struct ComponentKeyHash {
    using is_transparent = void;
    std::size_t operator()(const ComponentKeyView& key) const;
    std::size_t operator()(const ComponentKey& key) const { return (*this)(view_of(key)); }
};

struct ComponentKeyEqual {
    using is_transparent = void;
    // Optional comparison: two absent namespaces are equal, and an absent one never equals a
    // present one.
    static bool same(const ComponentKeyView& a, const ComponentKeyView& b) {
        return a.name == b.name && a.namespace_uri == b.namespace_uri;
    }
    bool operator()(const ComponentKey& a, const ComponentKey& b) const { return a == b; }
    bool operator()(const ComponentKeyView& a, const ComponentKey& b) const {
        return same(a, view_of(b));
    }
    bool operator()(const ComponentKey& a, const ComponentKeyView& b) const {
        return same(view_of(a), b);
    }
};

// Bounded(n) or Unbounded; Unbounded compares as the largest unsigned value.
struct MaxOccurs {
    // The defaults give exactly one occurrence, the same as an omitted maxOccurs.
    std::uint64_t value = 1;
    bool unbounded = false;

    static constexpr MaxOccurs bounded(std::uint64_t n) { return {n, false}; }
    // value is also set to the maximum, so code that reads value directly still sees no bound.
    static constexpr MaxOccurs unbounded_value() {
        return {std::numeric_limits<std::uint64_t>::max(), true};
    }
    // Gives the count to loop against. For example, bounded(3).limit() is 3, and
    // unbounded_value().limit() is the largest uint64.
    constexpr std::uint64_t limit() const {
        return unbounded ? std::numeric_limits<std::uint64_t>::max() : value;
    }
    // Compares the flag too, so bounded(max) and unbounded_value() are unequal even though their
    // limits agree.
    friend bool operator==(const MaxOccurs&, const MaxOccurs&) = default;
};

struct SimpleTypeDef;
struct ComplexTypeDef;
struct TypeDef;

// A reference to a global type by name. An absent namespace_uri means no namespace.
struct NamedTypeRef {
    std::string name;
    std::optional<std::string> namespace_uri;
    friend bool operator==(const NamedTypeRef&, const NamedTypeRef&) = default;
};

// An owned anonymous type; copies are deep.
class InlineTypeRef {
  public:
    // TypeDef is still incomplete at this point, which is why the definition is held through a
    // pointer rather than directly in the TypeRef variant.
    explicit InlineTypeRef(TypeDef def);
    InlineTypeRef(const InlineTypeRef& other);
    InlineTypeRef& operator=(const InlineTypeRef& other);
    InlineTypeRef(InlineTypeRef&&) noexcept = default;
    InlineTypeRef& operator=(InlineTypeRef&&) noexcept = default;
    ~InlineTypeRef();

    // Dereferences def_ without a check.
    const TypeDef& def() const { return *def_; }
    TypeDef& def() { return *def_; }

  private:
    std::unique_ptr<TypeDef> def_;
};

using TypeRef = std::variant<NamedTypeRef, InlineTypeRef, BuiltinType>;

// How far content matched by a wildcard is validated: Skip checks nothing, Lax validates only what
// has a global declaration, and Strict also requires that declaration.
enum class ProcessContents : std::uint8_t { Skip, Lax, Strict };

struct NamespaceConstraint {
    enum class Kind : std::uint8_t { Any, Other, Local, TargetNamespace, List };
    // Any matches every namespace, including none. The other kinds use namespace_uri or list as
    // described below.
    Kind kind = Kind::Any;
    // Other: the excluded namespace; TargetNamespace: the target namespace.
    std::optional<std::string> namespace_uri;
    // List: URIs, the literal "##local" standing for no namespace.
    std::vector<std::string> list;

    friend bool operator==(const NamespaceConstraint&, const NamespaceConstraint&) = default;
};

// Used both for attribute wildcards and, through ParticleKindAny, for element wildcards.
struct AttributeWildcard {
    NamespaceConstraint namespace_constraint;
    // Strict unless the schema says otherwise.
    ProcessContents process_contents = ProcessContents::Strict;

    // None when the intersection allows nothing.
    static std::optional<AttributeWildcard> intersect(const AttributeWildcard& a,
                                                      const AttributeWildcard& b);
    friend bool operator==(const AttributeWildcard&, const AttributeWildcard&) = default;
};

enum class IdentityConstraintKind : std::uint8_t { Key, Unique, KeyRef };

// One key, unique or keyref definition attached to an element declaration. selector and fields are
// kept as text.
struct IdentityConstraint {
    std::string name;
    IdentityConstraintKind kind = IdentityConstraintKind::Key;
    std::string selector;
    std::vector<std::string> fields;
    std::optional<std::string> refer;
    friend bool operator==(const IdentityConstraint&, const IdentityConstraint&) = default;
};

struct Particle;

// The type defaults to anyType, which the validator treats as "check children against global
// declarations" and leaves the text unchecked.
struct ElementDecl {
    std::string name;
    std::optional<std::string> namespace_uri;
    TypeRef type_ref = BuiltinType::AnyType;
    std::uint64_t min_occurs = 1;
    MaxOccurs max_occurs;
    bool nillable = false;
    bool block_extension = false;
    bool block_restriction = false;
    // When set, the validator looks up the global declaration of the same name and namespace, and
    // validates against that instead.
    bool is_reference = false;
    // The head this element can stand in for. The validator reads membership from the schema's
    // substitution_groups map.
    std::optional<ComponentKey> substitution_group;
    bool is_abstract = false;
    // Compared byte for byte with the element's text, with no whitespace normalization.
    std::optional<std::string> fixed;
    std::vector<IdentityConstraint> identity_constraints;
};

struct ParticleKindElement {
    ElementDecl decl;
};
struct ParticleKindSequence {
    std::vector<Particle> particles;
};
struct ParticleKindChoice {
    std::vector<Particle> particles;
};
struct ParticleKindAny {
    AttributeWildcard wildcard;
};
using ParticleKind =
    std::variant<ParticleKindElement, ParticleKindSequence, ParticleKindChoice, ParticleKindAny>;

// Occurrence bounds of one particle. A nested sequence or choice applies them to the whole group.
struct Particle {
    ParticleKind kind;
    std::uint64_t min_occurs = 1;
    MaxOccurs max_occurs;
};

struct ContentEmpty {};
// min_occurs and max_occurs bound the repetitions of the whole top-level group.
struct ContentSequence {
    std::uint64_t min_occurs = 1;
    std::vector<Particle> particles;
    MaxOccurs max_occurs;
};
struct ContentChoice {
    std::uint64_t min_occurs = 1;
    std::vector<Particle> particles;
    MaxOccurs max_occurs;
};
// Particles may appear in any order, and each element particle at most once. The validator does
// not read occurrence bounds for the group itself.
struct ContentAll {
    std::vector<Particle> particles;
};
// The type named by the base of a simpleContent or complexContent derivation.
struct ContentSimple {
    TypeRef base;
};
// Content the validator does not check at all.
struct ContentAny {};
using ContentModel = std::variant<ContentEmpty, ContentSequence, ContentChoice, ContentAll,
                                  ContentSimple, ContentAny>;

// For a list, facets constrain the number of items and item_facets constrain each item. Otherwise
// facets apply to the whole value, checked as base_builtin.
struct SimpleTypeDef {
    std::optional<std::string> name;
    std::vector<Facet> facets;
    std::vector<Facet> item_facets;
    std::optional<std::string> base_type_name;
    std::optional<std::string> item_type_name;
    bool is_list = false;
    // Also chooses the whitespace handling, even for a list.
    BuiltinType base_builtin = BuiltinType::String;
    std::optional<BuiltinType> item_builtin;
};

struct AttributeDecl {
    std::string name;
    TypeRef type_ref = BuiltinType::String;
    std::optional<std::string> default_value;
    // Absence is a finding when the attribute is required. A prohibited attribute is removed from
    // the set it inherits under restriction.
    bool required = false;
    bool prohibited = false;
};

enum class Derivation : std::uint8_t { Restriction, Extension };

struct ComplexTypeDef {
    std::optional<std::string> name;
    ContentModel content = ContentEmpty{};
    std::vector<AttributeDecl> attributes;
    bool mixed = false;
    std::optional<AttributeWildcard> attribute_wildcard;
    // Followed only when derivation is set as well. base_type names a global type, which may be
    // simple.
    std::optional<ComponentKey> base_type;
    std::optional<Derivation> derivation;
    // These forbid an xsi:type override whose derivation chain includes an extension or a
    // restriction.
    bool block_extension = false;
    bool block_restriction = false;
    std::optional<ComponentKey> group_ref;
    std::vector<ComponentKey> attribute_group_refs;
};

struct TypeDef {
    std::variant<SimpleTypeDef, ComplexTypeDef> value;

    const SimpleTypeDef* simple() const { return std::get_if<SimpleTypeDef>(&value); }
    const ComplexTypeDef* complex() const { return std::get_if<ComplexTypeDef>(&value); }
    SimpleTypeDef* simple() { return std::get_if<SimpleTypeDef>(&value); }
    ComplexTypeDef* complex() { return std::get_if<ComplexTypeDef>(&value); }
    // Assumes the variant holds one of its two types. Anything that is not simple is read as
    // complex.
    const std::optional<std::string>& name() const {
        return simple() ? simple()->name : complex()->name;
    }
};

struct AttributeGroupDef {
    std::vector<AttributeDecl> attributes;
    std::optional<AttributeWildcard> wildcard;
};

// The schema-wide defaults for block.
struct BlockDefault {
    bool extension = false;
    bool restriction = false;
};

}  // namespace pelvane::xml::xsd
