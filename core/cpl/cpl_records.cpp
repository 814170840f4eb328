// The CPL readers that differ from the binding rules, and the root record's reader; the member
// tables are in cpl_bind.hpp.
#include "core/cpl/cpl_records.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/bind/record.hpp"
#include "core/cpl/cpl_bind.hpp"
#include "core/cpl/value_types.hpp"
#include "core/types/readers.hpp"
#include "core/types/text.hpp"

namespace pelvane::cpl {
namespace {

using bind::BindError;
using bind::Source;

// The raw members of a marker Label: its text and the scope, given as an attribute or as a child
// element.
struct ScopedText {
    std::optional<std::string> text;
    std::optional<std::string> scope_attribute;
    std::optional<std::string> scope_element;
};

// The members of a LanguageString element read member by member.
struct LanguageStringFields {
    std::optional<std::string> text;
    std::optional<std::string> language;
};

// The kind text and scope attribute of a ContentKind element; its scope elements are read apart.
struct KindText {
    std::optional<std::string> text;
    std::optional<std::string> scope_attribute;
};

constexpr auto bind_record(bind::Tag<KindText>) {
    return bind::record(bind::optional<&KindText::text>("$text").labelled("text"),
                        bind::optional<&KindText::scope_attribute>("@scope").labelled("scope"));
}

constexpr auto bind_record(bind::Tag<ScopedText>) {
    return bind::record(bind::optional<&ScopedText::text>("$text").labelled("text"),
                        bind::optional<&ScopedText::scope_attribute>("@scope").labelled("scope"),
                        bind::optional<&ScopedText::scope_element>("scope"));
}

constexpr auto bind_record(bind::Tag<LanguageStringFields>) {
    return bind::record(bind::optional<&LanguageStringFields::text>("$text").labelled("text"),
                        bind::optional<&LanguageStringFields::language>("@language", "language")
                            .labelled("language"));
}

std::optional<std::string> trimmed_or_absent(std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

namespace cpl_readers {

std::expected<LanguageString, BindError> read_language_string(const Source& source) {
    auto fields = bind::read_record<LanguageStringFields>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    LanguageString value;
    value.text = std::move(fields->text).value_or(std::string());
    if (fields->language) value.language = trimmed_or_absent(*fields->language);
    return value;
}

// A locale's language entry is stored as the reader delivers it, without LanguageTag::parse.
std::expected<LanguageTag, BindError> read_language_entry(const Source& source) {
    auto text = source.text();
    if (!text) return std::unexpected(std::move(text.error()));
    return LanguageTag{std::move(*text)};
}

// A blank scope, as the attribute or as a scope element, leaves room for a later one; a scope
// after a kept one is a repeat. The scope elements are therefore walked here, in order.
std::expected<ContentKindElement, BindError> read_content_kind(const Source& source) {
    auto fields = bind::read_record<KindText>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    ContentKindElement kind;
    if (fields->scope_attribute) kind.scope = trimmed_or_absent(*fields->scope_attribute);
    const xml::Document& document = source.document();
    const auto& nodes = document.nodes();
    for (auto child = nodes[source.node()].first_child; child; child = nodes[*child].next_sibling) {
        const xml::Element* element = document.element(*child);
        if (element == nullptr || bind::local_name(element->name.local_name) != "scope") continue;
        const Source scope = Source::element(document, *child, "scope");
        if (kind.scope) return std::unexpected(scope.located(BindError::duplicate_field("scope")));
        auto text = scope.text();
        if (!text) return std::unexpected(std::move(text.error()));
        kind.scope = trimmed_or_absent(*text);
    }
    kind.value = ContentKind::parse(fields->text.value_or(std::string()));
    return kind;
}

std::expected<MarkerLabelElement, BindError> read_marker_label(const Source& source) {
    auto fields = bind::read_record<ScopedText>(source);
    if (!fields) return std::unexpected(std::move(fields.error()));
    if (fields->scope_attribute && fields->scope_element) {
        return std::unexpected(source.located(BindError::duplicate_field("scope")));
    }
    MarkerLabelElement label;
    const auto& scope = fields->scope_attribute ? fields->scope_attribute : fields->scope_element;
    if (scope) label.scope = trimmed_or_absent(*scope);
    label.label = MarkerLabel::parse(fields->text.value_or(std::string()));
    return label;
}

std::expected<EssenceDescriptorList, BindError> read_descriptor_list(const Source& source) {
    return read_essence_descriptor_list(source.document(), source.node());
}

// The subtitle list has two element names, each with runs of its own: an element directly after
// one of the other name starts a second run of the list. Earlier runs are caught by the binding.
std::expected<SubtitlesSequence, BindError> read_subtitles_sequence(const Source& source) {
    const xml::Document& document = source.document();
    const auto& nodes = document.nodes();
    const std::string_view own = bind::local_name(document.element(source.node())->name.local_name);
    for (auto sibling = nodes[source.node()].prev_sibling; sibling;
         sibling = nodes[*sibling].prev_sibling) {
        const xml::Element* element = document.element(*sibling);
        if (element == nullptr) continue;
        const std::string_view name = bind::local_name(element->name.local_name);
        if (name != own && (name == "SubtitlesSequence" || name == "MainSubtitleSequence")) {
            return std::unexpected(source.located(BindError::duplicate_field("SubtitlesSequence")));
        }
        break;
    }
    return read_sequence<SequenceKind::Subtitles>(source);
}

}  // namespace cpl_readers

std::expected<CompositionPlaylist, bind::BindError> read_composition_playlist(
    const xml::Document& document) {
    return bind::read_root<CompositionPlaylist>(document);
}

}  // namespace pelvane::cpl
