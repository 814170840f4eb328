// Register import: three passes (elements, types, groups) over the parsed register texts.
#include "mxf/importer.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "resources/resources.hpp"
#include "xml/parser.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf {

// Picks the label by alternative. A RenameTypeDef gives its base_type. Any alternative with an
// element_type member gives that member, EnumerationTypeDef included. The rest give nullptr,
// including both reference kinds, whose label is named referenced_class. The pointer points into
// this definition's detail.
const Auid* TypeDefinition::element_type() const {
    return std::visit(
        [](const auto& d) -> const Auid* {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, RenameTypeDef>)
                return &d.base_type;
            else if constexpr (requires { d.element_type; })
                return &d.element_type;
            else
                return nullptr;
        },
        detail);
}

// bits hold the two's-complement pattern, so a negative value is printed by reading the bits back
// as int64. All-ones bits with negative set print "-1"; the same bits without the flag print
// 18446744073709551615.
std::string EnumerationValue::to_string() const {
    if (negative) return fmt::format("{}", static_cast<std::int64_t>(bits));
    return fmt::format("{}", bits);
}

// Every Definition alternative has an identification field, so the visitor returns a reference
// into d that stays valid as long as d does.
const Auid& identification_of(const Definition& d) {
    return std::visit([](const auto& v) -> const Auid& { return v.identification; }, d);
}

// id is taken before definition is moved into the map. Each add of a property appends its id to
// its class's list, even when the key is already present. Adding a key twice therefore lists it
// twice, possibly under two classes, while definitions_ keeps only the last definition for that
// key.
void MetaDictionary::add(Definition definition) {
    Auid id = identification_of(definition);
    if (const auto* p = std::get_if<PropertyDefinition>(&definition))
        members_[register_key(p->member_of)].push_back(id);
    definitions_.insert_or_assign(register_key(id), std::move(definition));
}

const Definition* MetaDictionary::get_definition(const Auid& id) const {
    auto it = definitions_.find(register_key(id));
    return it == definitions_.end() ? nullptr : &it->second;
}

// nullptr both for an unknown id and for an id whose definition is a property or a type.
const ClassDefinition* MetaDictionary::get_class(const Auid& id) const {
    const Definition* d = get_definition(id);
    return d ? std::get_if<ClassDefinition>(d) : nullptr;
}

const TypeDefinition* MetaDictionary::get_type(const Auid& id) const {
    const Definition* d = get_definition(id);
    return d ? std::get_if<TypeDefinition>(d) : nullptr;
}

// An unknown class gets a reference to one shared empty vector, so callers can iterate the result
// without a check.
const std::vector<Auid>& MetaDictionary::members_of(const Auid& class_id) const {
    static const std::vector<Auid> none;
    auto it = members_.find(register_key(class_id));
    return it == members_.end() ? none : it->second;
}

// Each step looks up the Rename's base_type. The walk stops at a non-Rename, at a base missing
// from dict (returning the last Rename reached), or after 32 steps, so a cycle of Renames ends on
// a Rename instead of looping. Example: A renames B, and B renames the Integer C; the walk returns
// C after two steps.
const TypeDefinition& find_base_definition(const MetaDictionary& dict, const TypeDefinition& type) {
    const TypeDefinition* t = &type;
    for (int steps = 0; steps < 32 && t->kind() == TypeKind::Rename; ++steps) {
        const TypeDefinition* base = dict.get_type(std::get<RenameTypeDef>(t->detail).base_type);
        if (!base) break;
        t = base;
    }
    return *t;
}

namespace register_values {

namespace {
// ASCII whitespace only.
constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

// After trimming, ASCII letters are lower-cased, so " TRUE\n" and "Yes" are true. Anything else,
// "" and "maybe" included, is false and never an error.
bool boolean(std::string_view text) {
    std::string t(trim(text));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t == "true" || t == "1" || t == "yes";
}

// Takes one optional '+' and then ASCII digits only, with no trimming, so " 8" and "-1" give
// nullopt. Any value above max also gives nullopt.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        // Checked before multiplying: v * 10 + d fits within max exactly when v <= (max - d) / 10
        // in integer division. Example with max 255: "256" has v = 25 and d = 6, and 25 > (255 -
        // 6) / 10 = 24, so it fails. "255" passes because 25 > 25 is false. Callers pass 255 and
        // 0xFFFFFFFF, so max - d never wraps.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Every failure returns the default {0, false}, which equals a real zero, so "Other" and "0" read
// the same.
EnumerationValue enumeration_value(std::optional<std::string_view> text) {
    if (!text) return {};
    std::string_view t = *text;
    if (t.starts_with('+')) t.remove_prefix(1);
    // Only one '+' is dropped, so "++1" and a lone "+" give zero.
    if (t.empty() || t.starts_with('+')) return {};
    const char* last = t.data() + t.size();
    // Negative numbers read as signed, the others as unsigned, so the values of unsigned 64-bit
    // enumerations above 2^63 are kept.
    if (t.starts_with('-')) {
        std::int64_t v = 0;
        // The signed parse reports values below -2^63 as out of range. The end check rejects
        // trailing text, so anything short of a whole number gives zero.
        auto [end, ec] = std::from_chars(t.data(), last, v, 10);
        if (ec != std::errc{} || end != last) return {};
        return EnumerationValue::of_signed(v);
    }
    std::uint64_t v = 0;
    // No '-' can reach this parse. Values of 2^64 and above report out of range and give zero, for
    // example "18446744073709551616".
    auto [end, ec] = std::from_chars(t.data(), last, v, 10);
    if (ec != std::errc{} || end != last) return {};
    return EnumerationValue::of_unsigned(v);
}

// Reads the tag as hex after trimming and dropping one '+'. It returns 0 when the text is absent,
// empty, longer than 64 characters, holds a non-hex character, or exceeds 0xFFFF. A result of 0
// therefore means either no tag or an unreadable one.
std::uint16_t local_tag(std::optional<std::string_view> text) {
    if (!text) return 0;
    std::string_view t = trim(*text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty() || t.size() > 64) return 0;
    std::uint32_t v = 0;
    for (char c : t) {
        auto d = hex_nibble(c);
        if (!d) return 0;
        v = v * 16 + *d;
        // Checked after every digit, so v never gets far past 16 bits. "13c0a" reaches 0x13c0a on
        // its fifth digit and returns 0, while leading zeros keep v small and are accepted within
        // the 64-character cap.
        if (v > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(v);
}

}  // namespace register_values

namespace {

using xml::Document;
using xml::NodeId;
using xml::NodeKind;

// A non-element node gives an empty view, which matches none of the non-empty names searched for
// here.
std::string_view local_name(const Document& doc, NodeId id) {
    const xml::Element* e = doc.element(id);
    return e ? xml::split_qname(e->name.local_name).local : std::string_view{};
}

// Searches direct children only, in document order, and returns the first match.
std::optional<NodeId> first_child_named(const Document& doc, NodeId node, std::string_view name) {
    for (xml::OptNodeId c = doc.nodes()[node].first_child; c; c = doc.nodes()[*c].next_sibling)
        if (doc.kind(*c) == NodeKind::Element && local_name(doc, *c) == name) return *c;
    return std::nullopt;
}

// f runs for each matching direct child in document order and cannot stop the walk. Callers that
// must stop on an error keep a flag instead.
template <typename F>
void for_children_named(const Document& doc, NodeId node, std::string_view name, F&& f) {
    for (xml::OptNodeId c = doc.nodes()[node].first_child; c; c = doc.nodes()[*c].next_sibling)
        if (doc.kind(*c) == NodeKind::Element && local_name(doc, *c) == name) f(*c);
}

// The text of the first child element of that name, when its first child is text.
std::optional<std::string_view> child_text(const Document& doc, NodeId node,
                                           std::string_view name) {
    auto child = first_child_named(doc, node, name);
    if (!child) return std::nullopt;
    // Only the first child counts. An empty element such as <Facet/>, or one whose text follows a
    // comment, reads like a missing element.
    xml::OptNodeId t = doc.nodes()[*child].first_child;
    if (!t || (doc.kind(*t) != NodeKind::Text && doc.kind(*t) != NodeKind::CData))
        return std::nullopt;
    // The view points into doc. Anything kept beyond the import is copied into std::string.
    return doc.text(*t);
}

std::expected<std::optional<Auid>, ImportError> opt_auid(const Document& doc, NodeId node,
                                                         std::string_view name) {
    // An absent element succeeds with no value. A present but malformed label fails with
    // from_urn's message, so callers stop the import on it.
    auto text = child_text(doc, node, name);
    if (!text) return std::optional<Auid>{};
    auto a = Auid::from_urn(*text);
    if (!a) return std::unexpected(ImportError{a.error().message()});
    return std::optional<Auid>{*a};
}

// An absent element is an error here, and messages are prefixed with context. Example:
// "Set:urn:...: missing <BaseType>".
std::expected<Auid, ImportError> req_auid(const Document& doc, NodeId node, std::string_view name,
                                          std::string_view context) {
    auto text = child_text(doc, node, name);
    if (!text) return std::unexpected(ImportError{fmt::format("{}: missing <{}>", context, name)});
    auto a = Auid::from_urn(*text);
    if (!a)
        return std::unexpected(
            ImportError{fmt::format("{}: <{}>: {}", context, name, a.error().message())});
    return *a;
}

// Drops entries whose Kind is exactly "NODE" and keeps entries without a Kind, as in the groups
// and types texts. A text with no root or no Entries gives an empty list and contributes nothing.
std::vector<NodeId> leaf_entries(const Document& doc) {
    std::vector<NodeId> out;
    auto root = doc.document_element();
    if (!root) return out;
    auto entries = first_child_named(doc, *root, "Entries");
    if (!entries) return out;
    for_children_named(doc, *entries, "Entry", [&](NodeId e) {
        if (child_text(doc, e, "Kind") != std::optional<std::string_view>("NODE")) out.push_back(e);
    });
    return out;
}

// A missing or unreadable UL gives nullopt, and callers skip such entries silently, unlike the
// error that opt_auid returns.
std::optional<Auid> entry_ul(const Document& doc, NodeId entry) {
    auto text = child_text(doc, entry, "UL");
    if (!text) return std::nullopt;
    auto a = Auid::from_urn(*text);
    if (!a) return std::nullopt;
    return *a;
}

// The element data that read_groups copies into each property it makes.
struct ElementEntry {
    std::string symbol;
    std::string ns;
    Auid type;
};

using ElementMap = std::unordered_map<Auid, ElementEntry>;

// Skips entries with no readable UL, no Symbol or no Type, but a present, malformed Type ends the
// import. The map is keyed by the label itself, not by register_key. A later entry with the same
// UL replaces the earlier one.
std::expected<void, ImportError> read_elements(const Document& doc, ElementMap& elements) {
    for (NodeId e : leaf_entries(doc)) {
        auto ul = entry_ul(doc, e);
        if (!ul) continue;
        auto symbol = child_text(doc, e, "Symbol");
        if (!symbol) continue;
        auto ns = child_text(doc, e, "NamespaceName");
        auto type = opt_auid(doc, e, "Type");
        if (!type) return std::unexpected(type.error());
        if (!*type) continue;
        elements.insert_or_assign(
            *ul, ElementEntry{std::string(*symbol), std::string(ns.value_or("")), **type});
    }
    return {};
}

// Three outcomes: a detail; an empty optional for a kind not listed here, which the caller skips;
// or an error when a required BaseType or record member Type is missing or malformed.
std::expected<std::optional<TypeDetail>, ImportError> type_detail(const Document& doc, NodeId e,
                                                                  std::string_view kind,
                                                                  std::string_view context) {
    using R = std::optional<TypeDetail>;
    // Deferred so that kinds without a BaseType, and an extendible enumeration, never demand one.
    auto base = [&]() { return req_auid(doc, e, "BaseType", context); };
    auto facets = first_child_named(doc, e, "Facets");
    if (kind == "Integer") {
        IntegerTypeDef d;
        // A TypeSize that is not plain decimal or is above 255 falls back to 1. Example: "300"
        // gives size 1.
        if (auto s = child_text(doc, e, "TypeSize"))
            d.size =
                static_cast<std::uint8_t>(register_values::unsigned_decimal(*s, 255).value_or(1));
        auto q = child_text(doc, e, "TypeQualifiers");
        // A case-sensitive substring test: "isNumeric isSigned" is signed, "IsSigned" is not.
        d.is_signed = q && q->find("isSigned") != std::string_view::npos;
        return R{d};
    }
    if (kind == "Float") {
        FloatTypeDef d;
        if (auto s = child_text(doc, e, "TypeSize"))
            d.size =
                static_cast<std::uint8_t>(register_values::unsigned_decimal(*s, 255).value_or(4));
        return R{d};
    }
    // These five kinds need only BaseType. Its label is stored as the base, the element type or
    // the referenced class, depending on the struct.
    if (kind == "Rename" || kind == "StrongReference" || kind == "Set" || kind == "String" ||
        kind == "VariableArray") {
        auto b = base();
        if (!b) return std::unexpected(b.error());
        if (kind == "Rename") return R{RenameTypeDef{*b}};
        if (kind == "StrongReference") return R{StrongReferenceTypeDef{*b}};
        if (kind == "Set") return R{SetTypeDef{*b}};
        if (kind == "String") return R{StringTypeDef{*b}};
        return R{VariableArrayTypeDef{*b}};
    }
    if (kind == "FixedArray") {
        auto b = base();
        if (!b) return std::unexpected(b.error());
        FixedArrayTypeDef d{*b, 0};
        // The count stays 0 when TypeSize is missing or does not fit in 32 bits.
        if (auto s = child_text(doc, e, "TypeSize"))
            d.count = static_cast<std::uint32_t>(
                register_values::unsigned_decimal(*s, 0xFFFFFFFFull).value_or(0));
        return R{d};
    }
    if (kind == "WeakReference") {
        auto b = base();
        if (!b) return std::unexpected(b.error());
        WeakReferenceTypeDef d{*b, {}};
        if (facets)
            for_children_named(doc, *facets, "Facet", [&](NodeId f) {
                auto v = child_text(doc, f, "Value");
                if (!v) return;
                // Facets without a Value, or whose Value is not a label, are dropped without
                // error.
                if (auto a = Auid::from_urn(*v)) d.target_path.push_back(*a);
            });
        return R{std::move(d)};
    }
    if (kind == "Record") {
        RecordTypeDef d;
        if (facets) {
            // The lambda cannot end the walk early. The first error is kept, later facets are
            // ignored, and the error is returned once the walk finishes.
            std::optional<ImportError> err;
            for_children_named(doc, *facets, "Facet", [&](NodeId f) {
                if (err) return;
                auto symbol = child_text(doc, f, "Symbol");
                // A facet without a Symbol is skipped silently, while a missing or malformed Type
                // fails the import.
                if (!symbol) return;
                auto t = req_auid(doc, f, "Type", context);
                if (!t) {
                    err = t.error();
                    return;
                }
                d.members.push_back(RecordMember{std::string(*symbol), *t});
            });
            if (err) return std::unexpected(*err);
        }
        return R{std::move(d)};
    }
    if (kind == "Enumeration") {
        // Only the first Facet decides. A Value starting with "urn:" makes an extendible
        // enumeration with no elements and no BaseType required, and later facets are not read.
        std::optional<NodeId> first =
            facets ? first_child_named(doc, *facets, "Facet") : std::nullopt;
        if (first) {
            auto v = child_text(doc, *first, "Value");
            if (v && v->starts_with("urn:")) return R{ExtEnumTypeDef{}};
        }
        auto b = base();
        if (!b) return std::unexpected(b.error());
        EnumerationTypeDef d{*b, {}};
        if (facets)
            for_children_named(doc, *facets, "Facet", [&](NodeId f) {
                auto symbol = child_text(doc, f, "Symbol");
                // Facets without a Symbol are skipped. A Value that is missing or not a number
                // gives element value zero.
                if (!symbol) return;
                d.elements.push_back(EnumerationElement{
                    std::string(*symbol),
                    register_values::enumeration_value(child_text(doc, f, "Value"))});
            });
        return R{std::move(d)};
    }
    // Kinds that carry no data beyond their kind.
    if (kind == "Character") return R{CharacterTypeDef{}};
    if (kind == "Stream") return R{StreamTypeDef{}};
    if (kind == "Indirect") return R{IndirectTypeDef{}};
    if (kind == "Opaque") return R{OpaqueTypeDef{}};
    if (kind == "LensSerialFloat") return R{LensSerialFloatTypeDef{}};
    // Unlisted kinds, such as "Boolean", give no detail.
    return R{};
}

std::expected<void, ImportError> read_types(const Document& doc, MetaDictionary& dict) {
    // An entry needs a UL, a Symbol and a TypeKind; entries missing any of them are skipped.
    for (NodeId e : leaf_entries(doc)) {
        auto ul = entry_ul(doc, e);
        if (!ul) continue;
        auto symbol = child_text(doc, e, "Symbol");
        if (!symbol) continue;
        auto ns = child_text(doc, e, "NamespaceName");
        auto kind = child_text(doc, e, "TypeKind");
        if (!kind) continue;
        // The UL text must be present because entry_ul succeeded. The raw text goes into error
        // messages as written, for example "Record:urn:...".
        std::string context = fmt::format("{}:{}", *kind, *child_text(doc, e, "UL"));
        auto detail = type_detail(doc, e, *kind, context);
        if (!detail) return std::unexpected(detail.error());
        // An empty optional means the kind is not recognised, so the entry is skipped.
        if (!*detail) continue;
        dict.add(TypeDefinition{*ul, std::string(*symbol), std::string(ns.value_or("")),
                                std::move(**detail)});
    }
    return {};
}

std::expected<void, ImportError> read_groups(const Document& doc, const ElementMap& elements,
                                             MetaDictionary& dict, ImportStats& stats) {
    // Each entry becomes a ClassDefinition. Then each Contents Record whose UL names a kept
    // element becomes a PropertyDefinition. The property joins the element's symbol, namespace and
    // type with the group's label and the record's flags.
    for (NodeId e : leaf_entries(doc)) {
        auto ul = entry_ul(doc, e);
        if (!ul) continue;
        auto symbol = child_text(doc, e, "Symbol");
        if (!symbol) continue;
        auto ns = child_text(doc, e, "NamespaceName");
        auto parent = opt_auid(doc, e, "Parent");
        // A malformed Parent fails the import; an absent one leaves the class with no parent.
        if (!parent) return std::unexpected(parent.error());
        auto concrete = child_text(doc, e, "IsConcrete");
        dict.add(ClassDefinition{*ul, std::string(*symbol), std::string(ns.value_or("")), *parent,
                                 concrete ? register_values::boolean(*concrete) : true});
        auto contents = first_child_named(doc, e, "Contents");
        if (!contents) continue;
        for_children_named(doc, *contents, "Record", [&](NodeId r) {
            auto rul = entry_ul(doc, r);
            if (!rul) return;
            auto el = elements.find(*rul);
            // A record naming an element that read_elements did not keep is skipped and not
            // counted. That covers unknown labels, NODE entries and elements without a Type.
            if (el == elements.end()) return;
            auto optional = child_text(doc, r, "IsOptional");
            auto unique = child_text(doc, r, "IsUniqueID");
            // Counts properties added, not distinct keys, so a property listed by two groups
            // counts twice.
            ++stats.contents_records;
            // IsOptional defaults to true and IsUniqueID to false. LocalTag is 0 when it is absent
            // or unreadable.
            dict.add(PropertyDefinition{*rul, el->second.symbol, el->second.ns, el->second.type,
                                        *ul,
                                        register_values::local_tag(child_text(doc, r, "LocalTag")),
                                        optional ? register_values::boolean(*optional) : true,
                                        unique ? register_values::boolean(*unique) : false});
        });
    }
    return {};
}

}  // namespace

std::expected<MetaDictionary, ImportError> import_registers(const RegisterTexts& texts,
                                                            ImportStats* stats_out) {
    // All three texts pass the UTF-8 check before any is parsed. The message gives the offset of
    // the first bad byte, within the first failing text in this order, but not which text it is
    // in.
    const std::array<std::string_view, 3> sources{texts.elements, texts.groups, texts.types};
    for (std::string_view s : sources)
        if (auto bad = xml::utf8::find_invalid(s); bad != std::string_view::npos)
            return std::unexpected(
                ImportError{fmt::format("invalid UTF-8 sequence at byte offset {}", bad)});

    // Each pass reads every text whose root names its register; one parse per text serves all
    // three passes.
    std::vector<Document> docs;
    xml::ParserOptions options;
    options.namespace_processing = false;
    for (std::string_view s : sources) {
        // Namespace processing is off, so element names are matched through local_name.
        auto doc = xml::Parser::parse(options, s);
        if (!doc) return std::unexpected(ImportError{doc.error().message()});
        // docs keeps the parsed documents alive while the passes read views into them.
        docs.push_back(std::move(*doc));
    }
    // Passes pick texts by root element name, not by RegisterTexts field. A text whose root
    // matches no register is parsed and then ignored.
    auto root_is = [](const Document& doc, std::string_view name) {
        auto root = doc.document_element();
        return root && local_name(doc, *root) == name;
    };

    MetaDictionary dict;
    ElementMap elements;
    ImportStats stats;
    // Elements must be read before groups, because read_groups looks records up in elements.
    for (const auto& doc : docs)
        if (root_is(doc, "ElementsRegister"))
            if (auto r = read_elements(doc, elements); !r) return std::unexpected(r.error());
    // Counts distinct element labels kept, not entries read.
    stats.element_entries = elements.size();
    // add replaces by key, so a class or property read later whose key matches a type replaces
    // that type.
    for (const auto& doc : docs)
        if (root_is(doc, "TypesRegister"))
            if (auto r = read_types(doc, dict); !r) return std::unexpected(r.error());
    for (const auto& doc : docs)
        if (root_is(doc, "GroupsRegister"))
            if (auto r = read_groups(doc, elements, dict, stats); !r)
                return std::unexpected(r.error());
    // Stats are written only when the whole import succeeds.
    if (stats_out) *stats_out = stats;
    return dict;
}

std::expected<MetaDictionary, ImportError> import_registers() {
    // The resources are passed in the order of the RegisterTexts fields: elements, groups, types.
    return import_registers(
        RegisterTexts{resources::elements_xml(), resources::groups_xml(), resources::types_xml()});
}

const MetaDictionary* DictionaryCell::get() {
    // The builder runs at most once to completion. An error result leaves dictionary_ empty for
    // good. An exception such as std::bad_alloc propagates from call_once without marking it done,
    // so the next get runs the builder again.
    std::call_once(once_, [this] {
        if (auto d = builder_()) dictionary_.emplace(std::move(*d));
    });
    // The pointer refers into this cell and stays valid as long as the cell does.
    return dictionary_ ? &*dictionary_ : nullptr;
}

const MetaDictionary* metadictionary() {
    // A function-local static, so the language initialises it once, even with concurrent callers.
    // Every call returns the same pointer, or nullptr every time after a failed import.
    static DictionaryCell cell([] { return import_registers(); });
    return cell.get();
}

}  // namespace pelvane::mxf
