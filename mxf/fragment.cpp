// RegXML fragment builder: rule 3 (sets) and rule 5 (values) of ST 2001-1.
#include "mxf/fragment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "xml/utf8.hpp"

namespace pelvane::mxf {

namespace {

// Item labels and type identifiers that the builder checks for by value, to give them their own
// text form.
constexpr Ul kInstanceUid{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02,
                           0x00, 0x00, 0x00, 0x00}};
constexpr Ul kByteOrder{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x01,
                         0x02, 0x00, 0x00, 0x00}};
constexpr Ul kGenerationId{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20, 0x07, 0x01,
                            0x01, 0x00, 0x00, 0x00}};
constexpr Ul kLinkedGenerationId{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20, 0x07,
                                  0x01, 0x08, 0x00, 0x00, 0x00}};
constexpr Ul kApplicationProductId{{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20,
                                    0x07, 0x01, 0x07, 0x00, 0x00, 0x00}};
constexpr Auid kUuidType{AuidForm::Ul,
                         {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01, 0x01, 0x03, 0x03, 0x00,
                          0x00, 0x00, 0x00, 0x00}};
constexpr Auid kAuidType{AuidForm::Ul,
                         {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x04, 0x01, 0x01, 0x01, 0x03, 0x01, 0x00,
                          0x00, 0x00, 0x00, 0x00}};

// Strings, records and indirect values nest only as deep as the registers and the value bytes
// allow; this bound keeps a crafted chain of Indirect values from exhausting the stack.
constexpr std::size_t kMaxValueDepth = 256;

// One rule for InstanceUID wherever it is looked for: the exact label, as the instance map
// keys sets by it, so that cycle detection sees the same identifier as the references do.
bool is_instance_uid(const Auid& key) {
    return key.is_ul_matching(kInstanceUid, Ul::kAllBytes);
}

// Replaces the five XML special characters with entities and copies every other byte unchanged. It
// serves both attribute values and element text.
void escape_into(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

// Only a fatal event gets a prefix; every other kind shows its detail as is.
std::string FragmentError::message() const {
    if (kind == Kind::FatalEvent) return fmt::format("fatal event: {}", detail);
    return detail;
}

// Members are keyed and items are looked up through this one function, so both sides compare the
// same form of a label.
Auid normalised_label(const Auid& label) {
    return register_key(label);
}

// The chain vector holds the class first and its farthest ancestor last. Walking it in reverse
// adds ancestor properties first, so a subclass property with the same normalised label replaces
// the inherited one. A parent missing from the dictionary also ends the chain.
MemberMap get_all_members_of(const MetaDictionary& dict, const ClassDefinition& cls) {
    // The parent chain, root first; a class met twice ends the chain (a register loop).
    std::vector<const ClassDefinition*> chain{&cls};
    std::unordered_set<Auid> seen{cls.identification};
    while (chain.back()->parent) {
        const ClassDefinition* parent = dict.get_class(*chain.back()->parent);
        if (!parent || !seen.insert(parent->identification).second) break;
        chain.push_back(parent);
    }
    MemberMap members;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const Auid& id : dict.members_of((*it)->identification))
            if (const Definition* d = dict.get_definition(id))
                if (const auto* p = std::get_if<PropertyDefinition>(d))
                    members.insert_or_assign(normalised_label(p->identification), p);
    return members;
}

namespace {

// Gives the fixed encoded size of a type, or nullopt when its size varies or the type is unknown.
// `open` holds the types on the current recursion path, so a type that contains itself yields
// nullopt. Close removes the entry on return, so a type used twice side by side, as two members of
// one record, is still sized both times.
std::optional<std::size_t> size_of(const TypeDefinition& type, const MetaDictionary& dict,
                                   std::unordered_set<Auid>& open) {
    if (!open.insert(type.identification).second) return std::nullopt;  // a type containing itself
    struct Close {
        std::unordered_set<Auid>& open;
        const Auid& id;
        ~Close() { open.erase(id); }
    } close{open, type.identification};
    auto of = [&](const Auid& id) -> std::optional<std::size_t> {
        const TypeDefinition* t = dict.get_type(id);
        return t ? size_of(*t, dict, open) : std::nullopt;
    };
    // Every kind not listed here has no fixed size and gives nullopt. Example: a record of a
    // 4-byte integer and a fixed array of 3 two-byte integers gives 4 + 3 * 2 = 10.
    switch (type.kind()) {
        case TypeKind::Character:
            return 2;
        case TypeKind::Integer:
            return std::get<IntegerTypeDef>(type.detail).size;
        case TypeKind::Float:
            return std::get<FloatTypeDef>(type.detail).size;
        case TypeKind::StrongReference:
        case TypeKind::WeakReference:
            return 16;
        case TypeKind::Rename:
            return of(std::get<RenameTypeDef>(type.detail).base_type);
        case TypeKind::Enumeration:
            return of(std::get<EnumerationTypeDef>(type.detail).element_type);
        case TypeKind::FixedArray: {
            const auto& fa = std::get<FixedArrayTypeDef>(type.detail);
            auto element = of(fa.element_type);
            if (!element) return std::nullopt;
            return *element * fa.count;
        }
        case TypeKind::Record: {
            std::size_t total = 0;
            for (const auto& m : std::get<RecordTypeDef>(type.detail).members) {
                auto s = of(m.type);
                if (!s) return std::nullopt;
                total += *s;
            }
            return total;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// Starts each top-level query with an empty recursion set.
std::optional<std::size_t> type_size_bytes(const TypeDefinition& type, const MetaDictionary& dict) {
    std::unordered_set<Auid> open;
    return size_of(type, dict, open);
}

// ---- writer ----

FragmentWriter::FragmentWriter() {
    // The declaration is written once; each element then starts on its own indented line after it.
    out_ = R"(<?xml version="1.0" encoding="UTF-8"?>)";
}

void FragmentWriter::indent() {
    out_ += '\n';
    // Two spaces per level of nesting.
    out_.append(depth_ * 2, ' ');
}

// `pending_` means the last start tag still lacks its '>', so text() can add an attribute to it
// first.
void FragmentWriter::close_pending() {
    if (pending_) out_ += '>';
    pending_ = false;
}

// Attribute values are escaped; names are written as given. Each start increments the element
// count that check_budget compares with the limit.
void FragmentWriter::start(std::string_view name, std::span<const Attr> attrs) {
    close_pending();
    indent();
    out_ += '<';
    out_ += name;
    for (const auto& a : attrs) {
        out_ += ' ';
        out_ += a.name;
        out_ += "=\"";
        escape_into(out_, a.value);
        out_ += '"';
    }
    pending_ = true;
    after_text_ = false;
    open_.emplace_back(name);
    ++depth_;
    ++elements_;
}

// reg:escape is added only while the start tag is still open, that is, for the first text directly
// inside an element.
void FragmentWriter::text(const ValueText& text) {
    if (pending_ && text.escaped) out_ += R"( reg:escape="true")";
    close_pending();
    escape_into(out_, text.text);
    after_text_ = true;
}

// Depth is decreased before indenting, so a closing tag lines up with its opening tag. After text
// the closing tag stays on the same line, as in "<a>x</a>". An element with no content still gets
// a separate closing line, never a self-closing tag.
void FragmentWriter::end() {
    close_pending();
    --depth_;
    if (!after_text_) indent();
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    open_.pop_back();
    after_text_ = false;
}

// ---- builder ----

FragmentBuilder::FragmentBuilder(const MetaDictionary& dict, HeaderSets sets,
                                 const MxfFragmentOptions& options)
    : dict_(dict), sets_(sets), options_(options) {
    // The baseline namespace is always "reg", so it takes the first entry, and the next new
    // namespace is numbered from 1.
    prefixes_.emplace(std::string(kRegXmlBaseline), "reg");
}

// A new namespace is numbered by how many are known: after the baseline the first one becomes
// "ns1", then "ns2". The same namespace keeps its prefix for the whole fragment.
std::string FragmentBuilder::ns_prefix(const std::string& ns) {
    auto it = prefixes_.find(ns);
    if (it != prefixes_.end()) return it->second;
    std::string prefix = fmt::format("ns{}", prefixes_.size());
    prefixes_.emplace(ns, prefix);
    return prefix;
}

// With no handler every event is ignored. Otherwise the handler's verdict decides: true ends the
// conversion with a FatalEvent error, false lets the caller carry on.
Result FragmentBuilder::fire_event(EventCode code, std::string_view message, std::string subject) {
    if (!options_.event_handler) return {};
    Event e{std::string(message), std::move(subject), 1, code};
    if (options_.event_handler->handle(e))
        return std::unexpected(FragmentError{FragmentError::Kind::FatalEvent, e.message});
    return {};
}

// The size limits are checked first. Then, if a reservation callback is set, more room is asked
// for whenever the writer's capacity grows past what is already reserved. Requests are at least 1
// MiB: with 300 KiB of capacity and nothing reserved it asks for 1 MiB, and asks again only once
// capacity passes 1 MiB.
Result FragmentBuilder::check_budget(const FragmentWriter& w) {
    if (w.size() > options_.limits.max_bytes || w.elements() > options_.limits.max_elements)
        return std::unexpected(
            FragmentError{FragmentError::Kind::TooLarge,
                          fmt::format("RegXML fragment larger than {} bytes or {} elements",
                                      options_.limits.max_bytes, options_.limits.max_elements)});
    if (options_.reserve_output && w.capacity() > output_reserved_) {
        constexpr std::size_t kStep = std::size_t{1} << 20;
        const std::size_t more = std::max(w.capacity() - output_reserved_, kStep);
        if (!options_.reserve_output(more))
            return std::unexpected(
                FragmentError{FragmentError::Kind::TooLarge, "no room for the RegXML text"});
        output_reserved_ += more;
    }
    return {};
}

// Opens a property or element with its namespace prefix. Every non-reg element repeats its own
// xmlns declaration, so each element can be read without its ancestors. The qualified name is kept
// in name_ so the writer's view of it stays valid.
Result FragmentBuilder::open(FragmentWriter& w, const std::string& ns, std::string_view symbol) {
    std::string prefix = ns_prefix(ns);
    name_ = fmt::format("{}:{}", prefix, symbol);
    std::string decl = "xmlns:" + prefix;
    std::array<FragmentWriter::Attr, 1> attrs{{{decl, ns}}};
    w.start(name_, prefix == "reg" ? std::span<const FragmentWriter::Attr>{}
                                   : std::span<const FragmentWriter::Attr>(attrs));
    return check_budget(w);
}

// Tries the key as given first; the retry with byte 0x7F is only a fallback for UL keys whose byte
// at index 4 is 0x02. A retry that finds a non-class definition gives nullptr.
const ClassDefinition* FragmentBuilder::find_class(const Auid& key) const {
    if (const ClassDefinition* c = dict_.get_class(key)) return c;
    // Sets are keyed with local set coding (byte 5 0x53); the Groups register writes 0x7F.
    if (key.is_ul() && key.bytes[4] == 0x02 && key.bytes[5] != 0x7F) {
        Auid retry = key;
        retry.bytes[5] = 0x7F;
        if (const Definition* d = dict_.get_definition(retry))
            return std::get_if<ClassDefinition>(d);
    }
    return nullptr;
}

// The flattened member map is built once per class and cached by address, as every set of the
// class needs it again.
const MemberMap& FragmentBuilder::members_of(const ClassDefinition& cls) {
    auto it = members_.find(&cls);
    if (it == members_.end()) it = members_.emplace(&cls, get_all_members_of(dict_, cls)).first;
    return it->second;
}

// One text for a set's unique identifier, written alike as its reg:uid and wherever a weak
// reference names the set, so that the two match inside one fragment.
std::optional<std::string> FragmentBuilder::unique_id_text(const LocalSet& set,
                                                           const MemberMap& members) const {
    // The first item that the class marks as a unique ID and that is not InstanceUID wins. A
    // 32-byte value is formatted as a UMID; a value of any length other than 16 or 32 is skipped,
    // and the search goes on.
    for (const LocalItem& item : set.items()) {
        auto m = members.find(normalised_label(item.key));
        if (m == members.end() || !m->second->is_unique_id || is_instance_uid(item.key)) continue;
        Bytes v = item.value;
        if (v.size() == 32) return format_umid_bytes(v);
        if (v.size() != 16) continue;
        // An AUID is a UL or a half-swapped UUID; any other identifier is a UUID as stored.
        const TypeDefinition* t = dict_.get_type(m->second->type);
        if (t && find_base_definition(dict_, *t).identification == kAuidType)
            return Auid::from_bytes(v.first<16>()).to_string();
        return format_uuid_bytes(v);
    }
    return std::nullopt;
}

// Writes one local set as an element with one child per item. It returns an empty success without
// writing anything when the class is unknown and the event is not fatal. For a root set that
// leaves the fragment empty.
Result FragmentBuilder::apply_rule3(const LocalSet& set, FragmentWriter& w, VisitedSet& visited) {
    const ClassDefinition* cls = find_class(set.key);
    if (!cls)
        return fire_event(EventCode::UnknownGroup, "group key not found in dictionary",
                          set.key.to_string());

    // Only the first InstanceUID item counts. A value that is not 16 bytes leaves the set without
    // an identity, so it takes no part in cycle detection.
    std::optional<Auid> instance;
    for (const LocalItem& item : set.items())
        if (is_instance_uid(item.key)) {
            if (item.value.size() == 16) instance = Auid::from_bytes(item.value.first<16>());
            break;
        }
    // The circular-reference check comes before the depth limit, so a cycle is reported as an
    // event, not as TooDeep.
    if (instance && visited.contains(*instance))
        return fire_event(EventCode::CircularReference, "circular strong reference detected",
                          instance->to_string());
    if (set_depth_ >= options_.limits.max_set_depth)
        return std::unexpected(
            FragmentError{FragmentError::Kind::TooDeep,
                          fmt::format("strong references nested deeper than {} sets",
                                      options_.limits.max_set_depth)});
    // `visited` holds only the sets on the current chain of strong references: Leave removes this
    // set on every return. A set referenced twice from separate branches is therefore written
    // twice, not reported as circular.
    if (instance) visited.insert(*instance);
    ++set_depth_;
    struct Leave {
        FragmentBuilder& b;
        VisitedSet& visited;
        const std::optional<Auid>& instance;
        ~Leave() {
            --b.set_depth_;
            if (instance) visited.erase(*instance);
        }
    } leave{*this, visited, instance};

    const MemberMap& members = members_of(*cls);
    std::optional<std::string> uid = unique_id_text(set, members);

    std::string prefix = ns_prefix(cls->ns);
    std::string name = fmt::format("{}:{}", prefix, cls->symbol);
    std::string decl = "xmlns:" + prefix;
    // The reg namespace is declared on every set element, as a set may be the root or be written
    // inside another set.
    std::vector<FragmentWriter::Attr> attrs{{"xmlns:reg", kRegXmlBaseline}};
    if (prefix != "reg") attrs.push_back({decl, cls->ns});
    if (uid) attrs.push_back({"reg:uid", *uid});
    w.start(name, attrs);
    if (auto r = check_budget(w); !r) return r;

    // Items are written in stored order. An unknown item fires an event and is skipped unless the
    // handler makes it fatal.
    for (const LocalItem& item : set.items()) {
        auto m = members.find(normalised_label(item.key));
        if (m == members.end()) {
            if (auto r = fire_event(EventCode::UnknownProperty,
                                    "property key not found in dictionary", item.key.to_string());
                !r)
                return r;
            continue;
        }
        const PropertyDefinition& prop = *m->second;
        const TypeDefinition* type = dict_.get_type(prop.type);
        if (auto r = open(w, prop.ns, prop.symbol); !r) return r;
        Bytes value = item.value;
        // A property with no type definition in the dictionary is written as hex of its raw value.
        if (!type) {
            w.text({hex_bytes(value)});
        } else if (item.key.is_ul_matching(kGenerationId, Ul::kAllBytes) ||
                   item.key.is_ul_matching(kLinkedGenerationId, Ul::kAllBytes) ||
                   item.key.is_ul_matching(kApplicationProductId, Ul::kAllBytes)) {
            // These labels are matched exactly, including the version byte. A 16-byte value
            // becomes UUID text as stored, without the half swap an AUID gets.
            w.text({value.size() == 16 ? format_uuid_bytes(value) : hex_bytes(value)});
        } else if (item.key.is_ul_matching(kByteOrder, Ul::kIgnoreVersion)) {
            // Only the first two bytes decide the text; any other pair, or a value shorter than 2
            // bytes, is written as hex.
            if (value.size() >= 2 && value[0] == 0x49 && value[1] == 0x49)
                w.text({"LittleEndian"});
            else if (value.size() >= 2 && value[0] == 0x4D && value[1] == 0x4D)
                w.text({"BigEndian"});
            else
                w.text({hex_bytes(value)});
        } else if (auto r = apply_rule5(*type, value, w, visited); !r) {
            return r;
        }
        w.end();
    }
    w.end();
    // Checked again after the closing tag, which also adds bytes.
    return check_budget(w);
}

// Writes one value according to its base type; the caller has already opened the property element.
// value_depth_ counts nesting across all recursive paths, strong references and indirect values
// included. Leave lowers it on every return.
Result FragmentBuilder::apply_rule5(const TypeDefinition& type_in, Bytes value, FragmentWriter& w,
                                    VisitedSet& visited) {
    if (value_depth_ >= kMaxValueDepth)
        return std::unexpected(FragmentError{
            FragmentError::Kind::TooDeep,
            fmt::format("RegXML values nested deeper than {} levels", kMaxValueDepth)});
    ++value_depth_;
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{value_depth_};

    const TypeDefinition& type = find_base_definition(dict_, type_in);
    switch (type.kind()) {
        case TypeKind::StrongReference:
            return rule5_strong_ref(value, w, visited);
        case TypeKind::Set:
            return rule5_batch_or_array(std::get<SetTypeDef>(type.detail).element_type, value, w,
                                        visited);
        // A variable array of single-byte integers is written as one compact hex run instead of
        // one element per byte.
        case TypeKind::VariableArray: {
            const Auid& element = std::get<VariableArrayTypeDef>(type.detail).element_type;
            if (const TypeDefinition* e = dict_.get_type(element)) {
                const TypeDefinition& base = find_base_definition(dict_, *e);
                if (base.kind() == TypeKind::Integer &&
                    std::get<IntegerTypeDef>(base.detail).size == 1) {
                    w.text({hex_bytes_compact(value)});
                    return {};
                }
            }
            return rule5_batch_or_array(element, value, w, visited);
        }
        case TypeKind::FixedArray: {
            const auto& fa = std::get<FixedArrayTypeDef>(type.detail);
            // The UUID type is matched on the type found through find_base_definition, before the
            // general element-by-element path.
            if (type.identification == kUuidType) {
                w.text({special_record_text(SpecialRecord::Uuid, value)});
                return {};
            }
            // Each element gets value.size() / count bytes; bytes left over by the division are
            // ignored. For example, 10 bytes with a count of 3 gives three 3-byte elements.
            if (fa.count == 0 || value.empty()) return {};
            return write_elements(fa.element_type, value, fa.count, value.size() / fa.count, w,
                                  visited);
        }
        case TypeKind::Record:
            if (auto special = special_record(type.identification)) {
                w.text({special_record_text(*special, value)});
                return {};
            }
            // Records with a special text form are handled above; any other record is split member
            // by member.
            return rule5_record_general(type, value, w, visited);
        case TypeKind::WeakReference:
            return write_weak_ref(value, w);
        case TypeKind::Indirect:
            return write_indirect(value, w, visited);
        default:
            w.text(render_text_value(type, value, dict_, options_.label_resolver));
            return {};
    }
}

// Splits `value` into `count` slices of `length` bytes and stops early when a slice would run past
// the end. A strong-reference element writes the referenced set's own element directly. Any other
// element is wrapped in an element named after the element type.
Result FragmentBuilder::write_elements(const Auid& element_type, Bytes value, std::size_t count,
                                       std::size_t length, FragmentWriter& w, VisitedSet& visited) {
    const TypeDefinition* element = dict_.get_type(element_type);
    if (!element) {
        w.text({hex_bytes(value)});
        return {};
    }
    bool strong = find_base_definition(dict_, *element).kind() == TypeKind::StrongReference;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (length > value.size() - offset) break;
        Bytes slice = value.subspan(offset, length);
        offset += length;
        if (strong) {
            if (auto r = apply_rule5(*element, slice, w, visited); !r) return r;
            continue;
        }
        if (auto r = open(w, element->ns, element->symbol); !r) return r;
        if (auto r = apply_rule5(*element, slice, w, visited); !r) return r;
        w.end();
    }
    return {};
}

// Only the first 16 bytes name the set. A reference to a set absent from the header is written as
// its identifier's text instead of failing.
Result FragmentBuilder::rule5_strong_ref(Bytes value, FragmentWriter& w, VisitedSet& visited) {
    if (value.size() < 16) {
        w.text({hex_bytes(value)});
        return {};
    }
    Auid id = Auid::from_bytes(value.first<16>());
    const LocalSet* found = sets_.find(id);
    if (!found) {
        w.text({id.to_string()});
        return {};
    }
    return apply_rule3(*found, w, visited);
}

// The value starts with an 8-byte header: a big-endian element count, then a big-endian element
// length. A length of 0 writes nothing. Fewer than 8 bytes, or an unknown element type, is written
// as hex of the whole value, header included.
Result FragmentBuilder::rule5_batch_or_array(const Auid& element_type, Bytes value,
                                             FragmentWriter& w, VisitedSet& visited) {
    if (value.size() < 8) {
        w.text({hex_bytes(value)});
        return {};
    }
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(value[at]) << 24 | std::uint32_t(value[at + 1]) << 16 |
               std::uint32_t(value[at + 2]) << 8 | value[at + 3];
    };
    // count and length come from the value itself, so write_elements still stops at the end of the
    // data if the count claims more.
    std::uint32_t count = be32(0), length = be32(4);
    if (length == 0) return {};
    if (!dict_.get_type(element_type)) {
        w.text({hex_bytes(value)});
        return {};
    }
    return write_elements(element_type, value.subspan(8), count, length, w, visited);
}

// Each member takes its fixed size from type_size_bytes; the last member takes all bytes that
// remain. A non-last member of variable size also takes the rest, and the loop then stops. An
// unknown member type, or too few bytes, stops the record early with no error.
Result FragmentBuilder::rule5_record_general(const TypeDefinition& record, Bytes value,
                                             FragmentWriter& w, VisitedSet& visited) {
    const auto& members = std::get<RecordTypeDef>(record.detail).members;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const TypeDefinition* t = dict_.get_type(members[i].type);
        if (!t) break;
        Bytes bytes;
        bool last = i + 1 == members.size();
        bool stop_after = false;
        if (last) {
            if (offset >= value.size()) break;
            bytes = value.subspan(offset);
        } else if (auto size = type_size_bytes(*t, dict_)) {
            if (*size > value.size() - offset) break;
            bytes = value.subspan(offset, *size);
        } else {
            bytes = value.subspan(offset);
            stop_after = true;
        }
        if (auto r = open(w, record.ns, members[i].name); !r) return r;
        if (auto r = apply_rule5(*t, bytes, w, visited); !r) return r;
        w.end();
        // The offset advances by the bytes actually given to the member, so the next member starts
        // right after it.
        offset += bytes.size();
        if (stop_after) break;
    }
    return {};
}

// The identifier's text is the default. When the referenced set is in the header and its class is
// known, the set's unique ID text replaces it, so the reference matches that set's reg:uid.
Result FragmentBuilder::write_weak_ref(Bytes value, FragmentWriter& w) {
    if (value.size() != 16) {
        w.text({hex_bytes(value)});
        return {};
    }
    Auid id = Auid::from_bytes(value.first<16>());
    std::string text = id.to_string();
    if (const LocalSet* found = sets_.find(id))
        if (const ClassDefinition* cls = find_class(found->key))
            if (auto uid = unique_id_text(*found, members_of(*cls))) text = std::move(*uid);
    w.text({std::move(text)});
    return {};
}

// Byte 0 marks the byte order, where 0x4C means little-endian. Bytes 1 to 16 name the value's type
// and the rest is the value itself. A value of exactly 17 bytes has an empty inner value.
Result FragmentBuilder::write_indirect(Bytes value, FragmentWriter& w, VisitedSet& visited) {
    if (value.size() <= 16) {
        w.text({hex_bytes(value)});
        return {};
    }
    bool little = value[0] == 0x4C;
    std::array<std::uint8_t, 16> id;
    std::copy_n(value.begin() + 1, 16, id.begin());
    // In the little-endian layout the first three groups of the identifier (4, 2 and 2 bytes) are
    // stored reversed, as in a GUID.
    if (little) {
        std::reverse(id.begin(), id.begin() + 4);
        std::reverse(id.begin() + 4, id.begin() + 6);
        std::reverse(id.begin() + 6, id.begin() + 8);
    }
    // In the little-endian (GUID) layout a UL stands with its two halves exchanged, as AAF
    // writers store it: 06 0e 2b 34 then begins the second half.
    if (little && id[8] == 0x06 && id[9] == 0x0e && id[10] == 0x2b && id[11] == 0x34)
        std::rotate(id.begin(), id.begin() + 8, id.end());
    Bytes inner = value.subspan(17);
    const TypeDefinition* type = dict_.get_type(Auid::from_bytes(id));
    if (!type) {
        w.text({hex_bytes(inner)});
        return {};
    }
    const TypeDefinition& base = find_base_definition(dict_, *type);
    // A little-endian number is turned around so that it reads as its own value.
    if (little && (base.kind() == TypeKind::Integer || base.kind() == TypeKind::Float ||
                   base.kind() == TypeKind::Enumeration)) {
        // The whole inner value is reversed, not each part, which fits only a single number.
        std::vector<std::uint8_t> reversed(inner.rbegin(), inner.rend());
        w.text(render_text_value(base, reversed, dict_, options_.label_resolver));
        return {};
    }
    if (little && base.kind() == TypeKind::String) {
        std::optional<std::string> s;
        // UTF-16 needs an even byte count; an odd count, or a failed decode, falls back to hex.
        if (inner.size() % 2 == 0) s = decode_utf16(inner, true);
        if (!s) {
            w.text({hex_bytes(inner)});
            return {};
        }
        while (!s->empty() && s->back() == '\0') s->pop_back();
        w.text(st2001_escape(*s));
        return {};
    }
    // A big-endian value, or any other kind of value, is handled like a directly typed one, under
    // the same depth limit.
    return apply_rule5(*type, inner, w, visited);
}

// One builder, and one visited set, serve the whole fragment. Namespace prefixes, cached member
// maps and the output reservation therefore carry across every nested set.
std::expected<std::string, FragmentError> build_fragment(const MetaDictionary& dict,
                                                         const LocalSet& root, HeaderSets sets,
                                                         const MxfFragmentOptions& options) {
    FragmentWriter w;
    FragmentBuilder builder(dict, sets, options);
    VisitedSet visited;
    if (auto r = builder.apply_rule3(root, w, visited); !r) return std::unexpected(r.error());
    // A root that writes nothing would leave a document without an element.
    if (w.elements() == 0)
        return std::unexpected(FragmentError{
            FragmentError::Kind::NoRootElement,
            fmt::format("no root element: the root set {} names no class in the dictionary",
                        root.key.to_string())});
    // The finished text is moved out of the writer, which is not used again.
    return w.take();
}

}  // namespace pelvane::mxf
