// Binding of output profile lists, and the event-driven scan of their macros.
#include "core/assetmap/output_profile_list.hpp"

#include <cstdint>

#include "core/bind/record.hpp"

namespace pelvane::assetmap {
namespace raw {

// Raw text of each member as the binder finds it; both identifiers stay strings until
// read_output_profile_list parses them as UUIDs.
struct OutputProfileList {
    std::string id;
    std::optional<std::string> annotation;
    std::string issue_date;
    std::optional<std::string> issuer;
    std::optional<std::string> creator;
    std::string composition_playlist_id;
};

// Pairs each member with the local name of its child element. MacroList is not listed here, so its
// contents are read only by the macro scan.
constexpr auto bind_record(bind::Tag<OutputProfileList>) {
    return bind::record(
        bind::required<&OutputProfileList::id>("Id"),
        bind::optional<&OutputProfileList::annotation>("Annotation"),
        bind::required<&OutputProfileList::issue_date>("IssueDate"),
        bind::optional<&OutputProfileList::issuer>("Issuer"),
        bind::optional<&OutputProfileList::creator>("Creator"),
        bind::required<&OutputProfileList::composition_playlist_id>("CompositionPlaylistId"));
}

}  // namespace raw

namespace {

// The scan sees the document as a stream of start, empty-element, end and text events; a
// MacroList may sit at any depth, and a macro's children give its name, annotation and fields.
class MacroScan {
  public:
    explicit MacroScan(const xml::Document& document) : document_(document) {}

    // Returns an empty list when the document has no root element. It moves macros_ out, so each
    // MacroScan is run once.
    std::vector<OplMacro> run() {
        if (auto root = document_.document_element()) visit(*root);
        return std::move(macros_);
    }

  private:
    // Walks the tree depth first and turns it into start, empty, text and end events. A
    // self-closing element has no children, so it gets only on_empty and no end event.
    void visit(xml::NodeId id) {
        const auto* element = document_.element(id);
        std::string_view name = bind::local_name(element->name.local_name);
        if (element->empty_element_tag) {
            on_empty(name);
            return;
        }
        on_start(name, *element);
        const auto& nodes = document_.nodes();
        // Only element, text and CDATA children matter; comments and any other node kinds are
        // skipped, so text on either side of a comment reaches on_text as separate pieces.
        for (auto child = nodes[id].first_child; child; child = nodes[*child].next_sibling) {
            switch (nodes[*child].kind) {
                case xml::NodeKind::Element:
                    visit(*child);
                    break;
                case xml::NodeKind::Text:
                case xml::NodeKind::CData:
                    on_text(bind::event_text(document_, *child));
                    break;
                default:
                    break;
            }
        }
        on_end(name);
    }

    void on_start(std::string_view name, const xml::Element& element) {
        if (name == "MacroList") {
            // depth_ counts the MacroList elements that are open, so a Macro inside nested lists
            // still counts, and a Macro after the last list closes is ignored.
            ++depth_;
            return;
        }
        if (depth_ == 0) return;
        if (name == "Macro") {
            // Starting a new macro discards any macro still being built, so an inner Macro
            // replaces the outer one and only the inner one is kept.
            macro_ = OplMacro{};
            macro_->xsi_type = type_attribute(element);
            child_.reset();
            return;
        }
        // Only the macro's first open descendant becomes child_. Text in deeper elements is
        // credited to that child, e.g. <Input><Handle>h1</Handle></Input> gives ("Input", "h1").
        if (macro_ && !child_) child_ = std::string(name);
    }

    void on_empty(std::string_view name) {
        // A self-closing MacroList lands here with depth_ at 0 and never increments it, so a Macro
        // after <MacroList/> stays outside any list.
        if (depth_ == 0 || !macro_) return;
        if (name == "Name") return;
        // A self-closing Annotation makes the annotation present but empty, while
        // <Annotation></Annotation> brings no text and leaves it absent.
        if (name == "Annotation") {
            macro_->annotation = std::string();
            return;
        }
        // Any other self-closing element becomes its own empty field, even as a grandchild, and is
        // not merged with an earlier field of the same name.
        macro_->extra_fields.emplace_back(std::string(name), std::string());
    }

    void on_text(std::string_view text) {
        // Empty pieces are dropped, so a child with start and end tags but no text adds no field.
        if (text.empty() || !macro_ || !child_) return;
        if (*child_ == "Name") {
            macro_->name += text;
        } else if (*child_ == "Annotation") {
            if (macro_->annotation) {
                *macro_->annotation += text;
            } else {
                macro_->annotation = std::string(text);
            }
        } else {
            auto& fields = macro_->extra_fields;
            // Searches from the back, so the text joins the latest field with this name, e.g.
            // Preset "a" then Preset "b" gives one ("Preset", "ab") in the first one's place.
            for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
                if (it->first == *child_) {
                    it->second += text;
                    return;
                }
            }
            fields.emplace_back(*child_, std::string(text));
        }
    }

    void on_end(std::string_view name) {
        if (name == "MacroList") {
            // Each non-empty MacroList got a start event before this end event, so depth_ is above
            // 0 here; the check only keeps the unsigned counter from wrapping.
            if (depth_ > 0) --depth_;
            return;
        }
        if (name == "Macro") {
            // After an inner Macro has replaced and finished the outer one, macro_ is empty, so
            // the outer end pushes nothing and any text after it is lost.
            if (macro_) macros_.push_back(std::move(*macro_));
            macro_.reset();
            child_.reset();
            return;
        }
        // child_ is cleared only by the end tag of the element with its own name, so the end tags
        // of grandchildren keep it in place.
        if (child_ && *child_ == name) child_.reset();
    }

    // The raw text of the first attribute whose local name is "type", references unresolved.
    std::optional<std::string> type_attribute(const xml::Element& element) const {
        // The slice of the source text keeps the value as written, with entities unresolved, e.g.
        // type="a&amp;b" gives "a&amp;b". Any prefix matches, so xsi:type and a plain type both
        // count.
        auto source = document_.source();
        for (const auto& attribute : element.attributes) {
            if (bind::local_name(attribute.name.local_name) != "type") continue;
            // When the recorded offsets do not lie inside the source, the parser's stored value is
            // used instead.
            if (attribute.value_end < attribute.value_offset ||
                attribute.value_end > source.size()) {
                return std::string(attribute.value);
            }
            return std::string(source.substr(attribute.value_offset,
                                             attribute.value_end - attribute.value_offset));
        }
        return std::nullopt;
    }

    const xml::Document& document_;
    std::uint32_t depth_ = 0;
    std::optional<OplMacro> macro_;
    std::optional<std::string> child_;
    std::vector<OplMacro> macros_;
};

}  // namespace

std::vector<OplMacro> scan_macros(const xml::Document& document) {
    return MacroScan(document).run();
}

// Parsing is the only step that can fail; a well-formed text without a MacroList gives an empty
// list.
std::expected<std::vector<OplMacro>, bind::BindError> scan_macros(std::string_view text) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected(std::move(document.error()));
    return scan_macros(*document);
}

std::expected<OutputProfileList, AssetMapParseError> read_output_profile_list(
    std::string_view text, bind::StrayTexts* stray) {
    auto document = bind::parse_document(text);
    if (!document) return std::unexpected(AssetMapParseError::xml(std::move(document.error())));
    bind::ReadOptions options;
    options.text_after_item = bind::TextAfterItem::IsStray;
    // The record binding checks only the listed members, so the macro lists add no errors here.
    auto bound = bind::read_root<raw::OutputProfileList>(*document, options);
    if (!bound) return std::unexpected(AssetMapParseError::xml(std::move(bound.error())));
    // The macro lists are not bound, so their stray text is found by a walk of the whole tree,
    // the root's own included.
    if (stray != nullptr) {
        bind::note_text_beside_elements(*stray, *document, *document->document_element());
    }
    // The scan runs over the same parsed document, so the text is parsed only once.
    auto macros = scan_macros(*document);

    // Id is converted before CompositionPlaylistId, so when both are malformed the error names Id.
    auto id = types::ImfUuid::parse(bound->id);
    if (!id) return std::unexpected(AssetMapParseError::field("Id", std::move(id.error())));
    auto cpl_id = types::ImfUuid::parse(bound->composition_playlist_id);
    if (!cpl_id) {
        return std::unexpected(
            AssetMapParseError::field("CompositionPlaylistId", std::move(cpl_id.error())));
    }
    return OutputProfileList{*id,
                             std::move(bound->annotation),
                             std::move(bound->issue_date),
                             std::move(bound->issuer),
                             std::move(bound->creator),
                             *cpl_id,
                             std::move(macros)};
}

}  // namespace pelvane::assetmap
