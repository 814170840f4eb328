// ListObjectsV2 answers matched on local names: ListBucketResult with its Contents (Key, Size),
// IsTruncated and NextContinuationToken.
#include "core/storage/list_page.hpp"

#include <charconv>

#include "xml/parser.hpp"

namespace pelvane::storage {

namespace {

std::string_view local_name(const xml::Document& doc, xml::NodeId id) {
    return xml::split_qname(doc.element(id)->name.local_name).local;
}

// The text of an element without child elements; absent for one that has any.
std::optional<std::string> leaf_text(const xml::Document& doc, xml::NodeId id) {
    std::string text;
    for (const xml::NodeId child : doc.children(id)) {
        const auto kind = doc.kind(child);
        if (kind == xml::NodeKind::Element) return std::nullopt;
        if (kind == xml::NodeKind::Text || kind == xml::NodeKind::CData) text += doc.text(child);
    }
    return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<ListedObject, ListPageError> read_object(const xml::Document& doc,
                                                       xml::NodeId contents) {
    ListedObject object;
    for (const xml::NodeId child : doc.children(contents)) {
        if (doc.kind(child) != xml::NodeKind::Element) continue;
        const std::string_view name = local_name(doc, child);
        if (name != "Key" && name != "Size") continue;
        auto text = leaf_text(doc, child);
        if (!text) continue;
        if (name == "Key") {
            object.key = std::move(*text);
        } else {
            object.size = decimal(*text);
            if (!object.size) return std::unexpected(ListPageError::Malformed);
        }
    }
    return object;
}

}  // namespace

std::expected<ListPage, ListPageError> read_list_page(std::shared_ptr<const std::string> body,
                                                      std::size_t max_keys) {
    xml::ParserOptions options;
    options.namespace_processing = false;  // answers are matched on local names
    const auto doc = xml::Parser::parse(options, std::move(body));
    if (!doc) return std::unexpected(ListPageError::Malformed);
    const auto root = doc->document_element();
    if (!root || local_name(*doc, *root) != "ListBucketResult")
        return std::unexpected(ListPageError::Malformed);
    ListPage page;
    for (const xml::NodeId child : doc->children(*root)) {
        if (doc->kind(child) != xml::NodeKind::Element) continue;
        const std::string_view name = local_name(*doc, child);
        if (name == "Contents") {
            if (page.contents.size() == max_keys)
                return std::unexpected(ListPageError::TooManyKeys);
            auto object = read_object(*doc, child);
            if (!object) return std::unexpected(object.error());
            page.contents.push_back(std::move(*object));
        } else if (name == "IsTruncated") {
            const auto text = leaf_text(*doc, child);
            if (!text) continue;
            if (*text != "true" && *text != "false")
                return std::unexpected(ListPageError::Malformed);
            page.is_truncated = *text == "true";
        } else if (name == "NextContinuationToken") {
            if (auto text = leaf_text(*doc, child)) page.next_continuation_token = std::move(*text);
        }
    }
    return page;
}

}  // namespace pelvane::storage
