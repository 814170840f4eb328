// The metadictionary: class, property and type definitions read from the embedded SMPTE
// Elements, Groups and Types registers, built once per process.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "mxf/auid.hpp"
#include "mxf/register_key.hpp"

namespace pelvane::mxf {

struct ClassDefinition {
    Auid identification;
    std::string symbol;
    std::string ns;
    std::optional<Auid> parent;
    bool is_concrete = true;
};

struct PropertyDefinition {
    Auid identification;
    std::string symbol;
    std::string ns;
    Auid type;
    Auid member_of;
    std::uint16_t local_tag = 0;
    bool is_optional = true;
    bool is_unique_id = false;
};

// An enumeration element's number as the registers write it, from -2^63 to 2^64 - 1: its 64-bit
// two's-complement bits and whether it is below zero, so that a value read as signed or as
// unsigned equals it only when it is the same number.
struct EnumerationValue {
    std::uint64_t bits = 0;
    bool negative = false;

    static constexpr EnumerationValue of_signed(std::int64_t v) {
        return {static_cast<std::uint64_t>(v), v < 0};
    }
    static constexpr EnumerationValue of_unsigned(std::uint64_t v) { return {v, false}; }
    // The number in decimal.
    std::string to_string() const;
    friend bool operator==(const EnumerationValue&, const EnumerationValue&) = default;
};

struct EnumerationElement {
    std::string name;
    EnumerationValue value;
};

struct RecordMember {
    std::string name;
    Auid type;
};

// One struct per type kind, in the order of TypeKind.
struct CharacterTypeDef {};
struct EnumerationTypeDef {
    Auid element_type;
    std::vector<EnumerationElement> elements;
};
struct ExtEnumTypeDef {
    std::vector<EnumerationElement> elements;
};
struct FixedArrayTypeDef {
    Auid element_type;
    std::uint32_t count = 0;
};
struct FloatTypeDef {
    std::uint8_t size = 4;
};
struct IndirectTypeDef {};
struct IntegerTypeDef {
    std::uint8_t size = 1;
    bool is_signed = false;
};
struct LensSerialFloatTypeDef {};
struct OpaqueTypeDef {};
struct RecordTypeDef {
    std::vector<RecordMember> members;
};
struct RenameTypeDef {
    Auid base_type;
};
struct SetTypeDef {
    Auid element_type;
};
struct StreamTypeDef {};
struct StringTypeDef {
    Auid element_type;  // the character type
};
struct StrongReferenceTypeDef {
    Auid referenced_class;
};
struct VariableArrayTypeDef {
    Auid element_type;
};
struct WeakReferenceTypeDef {
    Auid referenced_class;
    std::vector<Auid> target_path;
};

enum class TypeKind : std::uint8_t {
    Character,
    Enumeration,
    ExtendibleEnumeration,
    FixedArray,
    Float,
    Indirect,
    Integer,
    LensSerialFloat,
    Opaque,
    Record,
    Rename,
    Set,
    Stream,
    String,
    StrongReference,
    VariableArray,
    WeakReference,
};

using TypeDetail =
    std::variant<CharacterTypeDef, EnumerationTypeDef, ExtEnumTypeDef, FixedArrayTypeDef,
                 FloatTypeDef, IndirectTypeDef, IntegerTypeDef, LensSerialFloatTypeDef,
                 OpaqueTypeDef, RecordTypeDef, RenameTypeDef, SetTypeDef, StreamTypeDef,
                 StringTypeDef, StrongReferenceTypeDef, VariableArrayTypeDef, WeakReferenceTypeDef>;

struct TypeDefinition {
    Auid identification;
    std::string symbol;
    std::string ns;
    TypeDetail detail;

    TypeKind kind() const { return static_cast<TypeKind>(detail.index()); }
    // The element type of a fixed array, set, string or variable array; the base of a rename.
    const Auid* element_type() const;
};

using Definition = std::variant<ClassDefinition, PropertyDefinition, TypeDefinition>;

const Auid& identification_of(const Definition& d);

// Looks definitions up by their identification, compared as register_key compares labels.
class DefinitionResolver {
  public:
    virtual ~DefinitionResolver() = default;
    virtual const Definition* get_definition(const Auid& id) const = 0;
};

class MetaDictionary : public DefinitionResolver {
  public:
    // Stores under the identification's register key, replacing an earlier one; a property is
    // also listed under the class it is a member of.
    void add(Definition definition);
    const Definition* get_definition(const Auid& id) const override;
    const ClassDefinition* get_class(const Auid& id) const;
    const TypeDefinition* get_type(const Auid& id) const;
    // The identifications of the properties added for a class, in the order added.
    const std::vector<Auid>& members_of(const Auid& class_id) const;

    std::size_t size() const { return definitions_.size(); }
    const std::unordered_map<Auid, Definition>& definitions() const { return definitions_; }

  private:
    // Both maps are keyed by register_key, so a label read with another version byte is found.
    std::unordered_map<Auid, Definition> definitions_;
    std::unordered_map<Auid, std::vector<Auid>> members_;
};

// The type reached by following Renames (at most 32 steps).
const TypeDefinition& find_base_definition(const MetaDictionary& dict, const TypeDefinition& type);

struct ImportError {
    std::string text;
    std::string message() const { return text; }
};

// The three register texts in the order they are read.
struct RegisterTexts {
    std::string_view elements;
    std::string_view groups;
    std::string_view types;
};

struct ImportStats {
    std::size_t element_entries = 0;
    std::size_t contents_records = 0;
};

std::expected<MetaDictionary, ImportError> import_registers(const RegisterTexts& texts,
                                                            ImportStats* stats = nullptr);
// The embedded registers.
std::expected<MetaDictionary, ImportError> import_registers();

// A dictionary built on first use and kept for the life of the owner; a failed build is
// remembered as no dictionary and never retried.
class DictionaryCell {
  public:
    using Builder = std::function<std::expected<MetaDictionary, ImportError>()>;
    explicit DictionaryCell(Builder builder) : builder_(std::move(builder)) {}
    const MetaDictionary* get();

  private:
    Builder builder_;
    std::once_flag once_;
    std::optional<MetaDictionary> dictionary_;
};

// The process-wide dictionary of the embedded registers (nullptr when they failed to import).
const MetaDictionary* metadictionary();

// Value readers of the register texts, exposed for their tests.
namespace register_values {
bool boolean(std::string_view text);
std::optional<std::uint64_t> unsigned_decimal(std::string_view text, std::uint64_t max);
// A decimal number from -2^63 to 2^64 - 1 with an optional leading "+"; anything else is 0.
EnumerationValue enumeration_value(std::optional<std::string_view> text);
std::uint16_t local_tag(std::optional<std::string_view> text);
}  // namespace register_values

}  // namespace pelvane::mxf
