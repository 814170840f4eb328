// The RegXML fragment builder (ST 2001-1): header-metadata sets as elements named by the
// metadictionary, strong references written in place, leaf values as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mxf/event.hpp"
#include "mxf/importer.hpp"
#include "mxf/regxml_sets.hpp"
#include "mxf/value_text.hpp"

namespace pelvane::mxf {

inline constexpr std::string_view kRegXmlBaseline =
    "http://www.smpte-ra.org/schemas/2001-1b/2013/baseline";

// Bounds of one conversion. A set referenced twice is written twice, so without an output bound
// a chain of doubled references grows exponentially.
struct FragmentLimits {
    std::size_t max_set_depth = 64;
    std::size_t max_bytes = std::size_t{64} << 20;
    std::size_t max_elements = 1'000'000;
};

struct FragmentError {
    enum class Kind : std::uint8_t { FatalEvent, TooDeep, TooLarge, NoRootElement };
    Kind kind = Kind::FatalEvent;
    std::string detail;  // the event message, or the failure's own text

    std::string message() const;  // "fatal event: {}" or the failure's text
    friend bool operator==(const FragmentError&, const FragmentError&) = default;
};

struct MxfFragmentOptions {
    EventHandler* event_handler = nullptr;
    const LabelResolver* label_resolver = nullptr;
    FragmentLimits limits;
    // Asked for room before the text's storage grows past what it was given, at least a MiB at
    // a time; false ends the conversion. The caller gives back what it granted once it is done
    // with the text, so that conversions run side by side can be held to one bound.
    std::function<bool(std::size_t)> reserve_output;
};

// Property label as register_key gives it, the key of a class's members.
Auid normalised_label(const Auid& label);

using MemberMap = std::unordered_map<Auid, const PropertyDefinition*>;
// Inherited properties first, then the class's own; a later entry replaces an earlier one.
MemberMap get_all_members_of(const MetaDictionary& dict, const ClassDefinition& cls);
std::optional<std::size_t> type_size_bytes(const TypeDefinition& type, const MetaDictionary& dict);

// Text of one conversion, built in memory.
class FragmentWriter {
  public:
    FragmentWriter();
    struct Attr {
        std::string_view name;
        std::string_view value;
    };
    void start(std::string_view name, std::span<const Attr> attrs);
    // Text right after the start tag; an escaped text marks its element reg:escape="true".
    void text(const ValueText& text);
    void end();

    std::size_t size() const { return out_.size(); }
    std::size_t capacity() const { return out_.capacity(); }
    std::size_t elements() const { return elements_; }
    std::string take() { return std::move(out_); }

  private:
    void close_pending();
    void indent();

    std::string out_;
    std::vector<std::string> open_;  // names of the open elements
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    bool pending_ = false;     // a start tag awaiting its ">"
    bool after_text_ = false;  // the last thing written was text
};

using VisitedSet = std::unordered_set<Auid>;
using Result = std::expected<void, FragmentError>;

class FragmentBuilder {
  public:
    // Strong and weak references resolve among `sets`, which must outlive the builder.
    FragmentBuilder(const MetaDictionary& dict, HeaderSets sets, const MxfFragmentOptions& options);

    Result apply_rule3(const LocalSet& set, FragmentWriter& w, VisitedSet& visited);
    Result apply_rule5(const TypeDefinition& type, Bytes value, FragmentWriter& w,
                       VisitedSet& visited);
    Result rule5_strong_ref(Bytes value, FragmentWriter& w, VisitedSet& visited);
    Result rule5_batch_or_array(const Auid& element_type, Bytes value, FragmentWriter& w,
                                VisitedSet& visited);
    Result rule5_record_general(const TypeDefinition& record, Bytes value, FragmentWriter& w,
                                VisitedSet& visited);
    std::string ns_prefix(const std::string& ns);
    Result fire_event(EventCode code, std::string_view message, std::string subject);

  private:
    const ClassDefinition* find_class(const Auid& key) const;
    const MemberMap& members_of(const ClassDefinition& cls);
    std::optional<std::string> unique_id_text(const LocalSet& set, const MemberMap& members) const;
    Result open(FragmentWriter& w, const std::string& ns, std::string_view symbol);
    Result write_elements(const Auid& element_type, Bytes value, std::size_t count,
                          std::size_t length, FragmentWriter& w, VisitedSet& visited);
    Result write_weak_ref(Bytes value, FragmentWriter& w);
    Result write_indirect(Bytes value, FragmentWriter& w, VisitedSet& visited);
    Result check_budget(const FragmentWriter& w);

    const MetaDictionary& dict_;
    HeaderSets sets_;
    const MxfFragmentOptions& options_;
    std::unordered_map<std::string, std::string> prefixes_;
    // The members of a class depend only on the dictionary, so they are gathered once per class.
    std::unordered_map<const ClassDefinition*, MemberMap> members_;
    std::size_t set_depth_ = 0;
    std::size_t value_depth_ = 0;
    std::size_t output_reserved_ = 0;  // granted by options_.reserve_output
    std::string name_;                 // scratch for element names
};

// The fragment of one root set: the declaration line, then the root's element.
std::expected<std::string, FragmentError> build_fragment(const MetaDictionary& dict,
                                                         const LocalSet& root, HeaderSets sets,
                                                         const MxfFragmentOptions& options);

}  // namespace pelvane::mxf
