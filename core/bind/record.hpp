// Declarative records over the xml::Document tree: each record lists its members once, and this
// layer derives from that list both the reader, which applies the binding rules, and the JSON
// writer.
//
// Rules: one element maps onto one record; child elements are matched by local name (a prefix is
// dropped), attributes as "@name", the element's own text as "$text"; unknown ones are skipped.
// Text loses the white space written next to tags; references are decoded; CDATA counts as
// text. A missing required member fails at the record's end with "missing field `X`" (the first
// missing one in declaration order); a member met again, under any of its names, fails with
// "duplicate field `X`". A list reads one run of consecutive siblings of one name; a second run is
// a duplicate, and non-blank text after an item is a Structure error (or stray text, where the
// read's options say so). Attributes are read before children, then children in document order,
// so the first error in the document wins; an error inside a child record surfaces when that
// child is met.
//
// Worked example (a scoped label with text, nested records, a list, a custom reader):
//
//   struct Label { std::string text; std::optional<std::string> scope; };
//   struct Chunk { std::string path; std::uint32_t volume_index = 1; };
//   struct Asset {
//       std::string id;
//       std::optional<Label> label;
//       std::optional<types::EditRate> edit_rate;
//       std::vector<Chunk> chunks;
//       bool has_signer = false;
//   };
//
//   // Hooks in the records' namespace, found by argument-dependent lookup; define a record's
//   // hook before the first read of any record that holds it.
//   constexpr auto bind_record(bind::Tag<Label>) {
//       return bind::record(bind::optional<&Label::text>("$text"),
//                           bind::optional<&Label::scope>("@scope", "scope"));  // second name
//   }
//   constexpr auto bind_record(bind::Tag<Chunk>) {
//       return bind::record(bind::required<&Chunk::path>("Path"),
//                           bind::optional<&Chunk::volume_index>("VolumeIndex"));  // default 1
//   }
//   constexpr auto bind_record(bind::Tag<Asset>) {
//       return bind::record(
//           bind::required<&Asset::id>("Id"),
//           bind::optional<&Asset::label>("Label"),
//           bind::optional<&Asset::edit_rate,
//           bind::adapt<types::de_optional_edit_rate>>("EditRate"),
//           bind::required_list<&Asset::chunks>("Chunk"),
//           bind::optional<&Asset::has_signer, bind::read_presence>("Signer"));
//   }
//
//   std::expected<Asset, bind::BindError> asset = bind::read_document<Asset>(text);
//
// Stray texts (non-blank text directly inside an element whose record has no text member) are
// skipped; a read whose `ReadOptions` give a `bind::StrayTexts` collects where each stood. A
// read that checks namespaces (`ReadOptions::foreign_members`) resolves the namespace of every
// element it reads as a member, at any depth, from the declarations in scope, and notes each one
// outside the namespace expected of it (the document element's, unless the member is declared
// `.in_namespace(uri)`); the value is read all the same. Both travel in the `ReadContext` that
// the Source the binding makes for each child element carries, so they reach every
// declaratively bound record below the root. A custom reader that makes a Source of its own
// gives it no context unless it passes `source.context()` and `source.scope()` on; none of the
// composition's readers does, as nothing reads a composition with either.
//
// Member types pick their reader: std::string (text as it stands), integers (decimal, exact
// error texts), bool (the boolean words), a record with a hook; std::optional<T> of those; and
// std::vector<T> for lists. Any other type needs a reader: a function
// `std::expected<T or std::optional<T>, BindError>(const bind::Source&)`, or `bind::adapt<f>` of
// a text function. Custom readers may call `bind::read_record<T>(source)` and `source.text()`.
// `.labelled("text")` names a member differently in messages than by its first name.
//
// JSON form (`bind::to_json_object(record)`): an object with one key per member, in declaration
// order, under the member's first name (`.json_named("key")` renames it). Every member is
// written: an absent optional one as null, a list as an array. A value is written as a record
// when it has a hook, by its `write_json(slot, value)` when it has one (a value whose form is a
// container, written in place), otherwise by its own `to_json`; a member of a type with
// neither has no JSON form, and writing a record that holds one does not compile.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bind/bind_error.hpp"
#include "core/bind/namespaces.hpp"
#include "core/bind/read_options.hpp"
#include "core/bind/source.hpp"
#include "core/bind/text.hpp"
#include "core/bind/value_json.hpp"
#include "core/bind/values.hpp"
#include "core/diagnostics/json.hpp"
#include "xml/dom.hpp"

namespace pelvane::bind {

// Selects a record's hook: `constexpr auto bind_record(bind::Tag<R>)`.
template <typename T>
struct Tag {};

enum class Occurs : std::uint8_t {
    Required,      // exactly once
    Optional,      // at most once
    List,          // one run of zero or more
    RequiredList,  // one run of one or more
};

inline constexpr std::size_t kMaxNames = 4;

using JsonValue = nlohmann::ordered_json;

// One member of a record, type-erased: names, occurrence and the functions that read and write it.
struct MemberSpec {
    std::array<std::string_view, kMaxNames> names{};
    std::uint8_t name_count = 0;
    std::string_view label;      // the name used in messages: the first name unless relabelled
    std::string_view json_name;  // the key in the JSON form: the first name unless renamed
    // The namespace the member's element must be in, where a read checks namespaces: empty for
    // the document element's own.
    std::string_view namespace_uri;
    Occurs occurs = Occurs::Optional;
    std::expected<void, BindError> (*read)(void* record, const Source& source) = nullptr;
    // Appends the member to `object` under `key`; null when the member's type has no JSON form.
    void (*write)(const void* record, JsonValue& object, std::string_view key) = nullptr;

    constexpr std::span<const std::string_view> all_names() const {
        return {names.data(), name_count};
    }
    constexpr bool is_list() const {
        return occurs == Occurs::List || occurs == Occurs::RequiredList;
    }
    constexpr bool is_required() const {
        return occurs == Occurs::Required || occurs == Occurs::RequiredList;
    }
};

template <typename R>
struct Member {
    MemberSpec spec;

    constexpr Member labelled(std::string_view label) const {
        Member copy = *this;
        copy.spec.label = label;
        return copy;
    }

    constexpr Member json_named(std::string_view key) const {
        Member copy = *this;
        copy.spec.json_name = key;
        return copy;
    }

    // The member's element belongs to the namespace `uri`, not to the document's. Its own
    // members, if any, are expected in the document's.
    constexpr Member in_namespace(std::string_view uri) const {
        Member copy = *this;
        copy.spec.namespace_uri = uri;
        return copy;
    }
};

template <typename R, std::size_t N>
struct Record {
    std::array<MemberSpec, N> members;
};

template <typename R, typename... More>
requires(std::same_as<More, Member<R>>&&...) constexpr Record<R, 1 + sizeof...(More)> record(
    Member<R> first, More... more) {
    return {{first.spec, more.spec...}};
}

template <typename R>
std::expected<R, BindError> read_record(const Source& source);

template <typename R>
JsonValue to_json_object(const R& record);
template <typename R>
void write_json_object(JsonValue& slot, const R& record);

// A type with a record hook.
template <typename T>
concept BoundRecord = requires {
    bind_record(Tag<T>{});
};

namespace detail {

template <typename T>
struct MemberPointer;
template <typename C, typename T>
struct MemberPointer<T C::*> {
    using record = C;
    using value = T;
};
template <auto M>
using RecordOf = typename MemberPointer<decltype(M)>::record;
template <auto M>
using SlotOf = typename MemberPointer<decltype(M)>::value;

template <typename T>
struct Unwrap {
    using type = T;
};
template <typename T>
struct Unwrap<std::optional<T>> {
    using type = T;
};
template <typename T>
struct Unwrap<std::vector<T>> {
    using type = T;
};

template <typename T>
constexpr auto default_reader() {
    if constexpr (std::same_as<T, std::string>) {
        return &read_text;
    } else if constexpr (std::same_as<T, bool>) {
        return &read_boolean;
    } else if constexpr (Integer<T>) {
        return &read_integer<T>;
    } else {
        return &read_record<T>;
    }
}

template <typename Value, auto Reader>
constexpr auto reader_for() {
    if constexpr (std::is_null_pointer_v<decltype(Reader)>) {
        return default_reader<typename Unwrap<Value>::type>();
    } else {
        return Reader;
    }
}

template <auto M, auto Reader>
std::expected<void, BindError> read_value(void* record, const Source& source) {
    auto value = std::invoke(reader_for<SlotOf<M>, Reader>(), source);
    if (!value) return std::unexpected(std::move(value.error()));
    static_cast<RecordOf<M>*>(record)->*M = std::move(*value);
    return {};
}

template <auto M, auto Reader>
std::expected<void, BindError> read_item(void* record, const Source& source) {
    using Item = typename SlotOf<M>::value_type;
    auto value = std::invoke(reader_for<Item, Reader>(), source);
    if (!value) return std::unexpected(std::move(value.error()));
    (static_cast<RecordOf<M>*>(record)->*M).push_back(std::move(*value));
    return {};
}

template <std::size_t N>
constexpr bool all_writable(const std::array<MemberSpec, N>& members) {
    for (const auto& member : members) {
        if (member.write == nullptr) return false;
    }
    return true;
}

// A record is writable when all its members are; a member of a record that is not gets no writer.
template <typename T>
constexpr bool json_writable() {
    if constexpr (BoundRecord<T>) {
        return all_writable(bind_record(Tag<T>{}).members);
    } else {
        return std::is_constructible_v<JsonValue, const T&>;
    }
}

// A type that writes itself into its place in the tree: `void write_json(JsonValue&, const T&)`.
template <typename T>
concept WritesInPlace = requires(JsonValue& slot, const T& value) {
    write_json(slot, value);
};

// Records, lists and every value whose form is a container (see value_json.hpp) are written into
// their place in the tree, so that whatever is built when memory runs out belongs to the tree its
// owner releases. Scalars and texts are built whole and then moved in: nlohmann's own in-place
// conversions set a value's type before its allocation, and leave a broken value behind when that
// fails, and a container built apart would be lost with its half-built members.
template <typename T>
void write_json_value(JsonValue& slot, const T& value) {
    if constexpr (BoundRecord<T>) {
        write_json_object(slot, value);
    } else if constexpr (WritesInPlace<T>) {
        write_json(slot, value);
    } else {
        slot = JsonValue(value);
    }
}

template <typename T>
void write_slot(JsonValue& slot, const T& value) {
    write_json_value(slot, value);
}
template <typename T>
void write_slot(JsonValue& slot, const std::optional<T>& value) {
    if (value) write_json_value(slot, *value);
}
template <typename T>
void write_slot(JsonValue& slot, const std::vector<T>& items) {
    slot = JsonValue::array();
    slot.get_ref<JsonValue::array_t&>().reserve(items.size());
    for (const auto& item : items) write_json_value(diagnostics::add_element(slot), item);
}

template <auto M>
void write_value(const void* record, JsonValue& object, std::string_view key) {
    write_slot(diagnostics::add_member(object, std::string(key)),
               static_cast<const RecordOf<M>*>(record)->*M);
}

template <auto M, auto Reader, bool IsList, typename... More>
constexpr Member<RecordOf<M>> make_member(Occurs occurs, std::string_view first, More... more) {
    static_assert(1 + sizeof...(More) <= kMaxNames, "too many names for one member");
    MemberSpec spec;
    spec.names = {first, std::string_view(more)...};
    spec.name_count = static_cast<std::uint8_t>(1 + sizeof...(More));
    spec.label = first;
    spec.json_name = first;
    spec.occurs = occurs;
    if constexpr (json_writable<typename Unwrap<SlotOf<M>>::type>()) spec.write = &write_value<M>;
    if constexpr (IsList) {
        spec.read = &read_item<M, Reader>;
    } else {
        spec.read = &read_value<M, Reader>;
    }
    return {spec};
}

// Members are appended without a search for their key, so no two may share one.
template <std::size_t N>
constexpr bool json_names_unique(const std::array<MemberSpec, N>& members) {
    for (std::size_t a = 0; a < N; ++a) {
        for (std::size_t b = a + 1; b < N; ++b) {
            if (members[a].json_name == members[b].json_name) return false;
        }
    }
    return true;
}

template <std::size_t N>
constexpr bool names_unique(const std::array<MemberSpec, N>& members) {
    for (std::size_t a = 0; a < N; ++a) {
        for (std::size_t b = a + 1; b < N; ++b) {
            for (auto name_a : members[a].all_names()) {
                for (auto name_b : members[b].all_names()) {
                    if (name_a == name_b) return false;
                }
            }
        }
    }
    return true;
}

// Binds one element onto a record through its member table; `state` has one entry per member.
std::expected<void, BindError> bind_element(const Source& source,
                                            std::span<const MemberSpec> members,
                                            std::span<std::uint8_t> state, void* record);

}  // namespace detail

// Member builders. M is a pointer to member; Reader (optional) a Source reader.
template <auto M, auto Reader = nullptr, std::convertible_to<std::string_view>... More>
constexpr Member<detail::RecordOf<M>> required(std::string_view name, More... more) {
    return detail::make_member<M, Reader, false>(Occurs::Required, name, more...);
}

template <auto M, auto Reader = nullptr, std::convertible_to<std::string_view>... More>
constexpr Member<detail::RecordOf<M>> optional(std::string_view name, More... more) {
    return detail::make_member<M, Reader, false>(Occurs::Optional, name, more...);
}

// Zero or more consecutive elements into a std::vector; Reader reads one item.
template <auto M, auto Reader = nullptr, std::convertible_to<std::string_view>... More>
constexpr Member<detail::RecordOf<M>> list(std::string_view name, More... more) {
    return detail::make_member<M, Reader, true>(Occurs::List, name, more...);
}

// One or more; none is "missing field `X`".
template <auto M, auto Reader = nullptr, std::convertible_to<std::string_view>... More>
constexpr Member<detail::RecordOf<M>> required_list(std::string_view name, More... more) {
    return detail::make_member<M, Reader, true>(Occurs::RequiredList, name, more...);
}

// Reads the element of `source` as the record R through R's hook.
template <typename R>
std::expected<R, BindError> read_record(const Source& source) {
    static constexpr auto spec = bind_record(Tag<R>{});
    static_assert(std::same_as<std::remove_cv_t<decltype(spec)>, Record<R, spec.members.size()>>,
                  "bind_record(Tag<R>) must describe R");
    static_assert(detail::names_unique(spec.members), "two members of a record share a name");
    R value{};
    std::array<std::uint8_t, spec.members.size()> state{};
    if (auto bound = detail::bind_element(source, spec.members, state, &value); !bound) {
        return std::unexpected(std::move(bound.error()));
    }
    return value;
}

// The JSON form of R through R's hook, written into `slot`.
template <typename R>
void write_json_object(JsonValue& slot, const R& record) {
    static constexpr auto spec = bind_record(Tag<R>{});
    static_assert(detail::all_writable(spec.members), "a member of the record has no JSON form");
    static_assert(detail::json_names_unique(spec.members), "two members share a JSON key");
    diagnostics::make_object(slot, spec.members.size());
    for (const auto& member : spec.members) member.write(&record, slot, member.json_name);
}

// The JSON form of R as a value of its own.
template <typename R>
JsonValue to_json_object(const R& record) {
    JsonValue object;
    write_json_object(object, record);
    return object;
}

// The namespace that the members of a document whose element is `root` are expected in: the
// root's own, or none when the root is in none or under an undeclared prefix.
ElementNamespace document_namespace(const xml::Document& document, xml::NodeId root);

// Parses with namespace processing off; a parse failure is BindError::Kind::Xml.
std::expected<xml::Document, BindError> parse_document(std::string_view text);
// The same, reading nothing after the root element's end tag.
std::expected<xml::Document, BindError> parse_document_to_root_end(std::string_view text);
// The same on a shared text, which the document keeps instead of copying it.
std::expected<xml::Document, BindError> parse_document_to_root_end(
    std::shared_ptr<const std::string> text);

// The document element, whatever its name, as R, read as `options` say.
template <typename R>
std::expected<R, BindError> read_root(const xml::Document& document,
                                      const ReadOptions& options = {}) {
    auto root = document.document_element();
    if (!root) return std::unexpected(BindError::structure("Document must have a root element"));
    const ReadContext context{options, options.foreign_members != nullptr
                                           ? document_namespace(document, *root)
                                           : ElementNamespace{}};
    return read_record<R>(Source::element(
        document, *root, local_name(document.element(*root)->name.local_name), &context));
}

template <typename R>
std::expected<R, BindError> read_document(std::string_view text, const ReadOptions& options = {}) {
    auto document = parse_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    return read_root<R>(*document, options);
}

}  // namespace pelvane::bind
