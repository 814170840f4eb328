// ListObjectsV2 answers matched on local names: ListBucketResult with its Contents (Key, Size),
// IsTruncated, NextContinuationToken, EncodingType and the echoed Prefix, StartAfter and
// Delimiter.
#include "core/storage/list_page.hpp"

#include <charconv>

#include "xml/parser.hpp"

namespace pelvane::storage {

namespace {

using Error = ListPageError;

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

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The raw bytes of a name the store URL-encoded: percent escapes in either case, and "+" for a
// space as in form encoding, which S3 uses. A "%" without two hex digits is refused rather than
// guessed at: the object would then be asked for under another key.
std::optional<std::string> url_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

struct RawObject {
    std::optional<std::string> key;
    std::optional<std::uint64_t> size;
};

std::expected<RawObject, Error> read_object(const xml::Document& doc, xml::NodeId contents) {
    RawObject object;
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
            if (!object.size) return std::unexpected(Error{Error::Kind::Malformed, {}});
        }
    }
    return object;
}

// Decodes `name` in place when the page is URL-encoded.
std::expected<void, Error> decode_name(std::optional<std::string>& name, bool url_encoded) {
    if (!url_encoded || !name || name->find_first_of("%+") == std::string::npos) return {};
    auto decoded = url_decoded(*name);
    if (!decoded) return std::unexpected(Error{Error::Kind::BadEncoding, std::move(*name)});
    *name = std::move(*decoded);
    return {};
}

}  // namespace

std::expected<ListPage, ListPageError> read_list_page(std::shared_ptr<const std::string> body,
                                                      std::size_t max_keys) {
    xml::ParserOptions options;
    options.namespace_processing = false;  // answers are matched on local names
    const auto doc = xml::Parser::parse(options, std::move(body));
    if (!doc) return std::unexpected(Error{Error::Kind::Malformed, {}});
    const auto root = doc->document_element();
    if (!root || local_name(*doc, *root) != "ListBucketResult")
        return std::unexpected(Error{Error::Kind::Malformed, {}});
    ListPage page;
    std::vector<RawObject> objects;
    std::optional<std::string> encoding_type;
    for (const xml::NodeId child : doc->children(*root)) {
        if (doc->kind(child) != xml::NodeKind::Element) continue;
        const std::string_view name = local_name(*doc, child);
        if (name == "Contents") {
            if (objects.size() == max_keys)
                return std::unexpected(Error{Error::Kind::TooManyKeys, {}});
            auto object = read_object(*doc, child);
            if (!object) return std::unexpected(std::move(object.error()));
            objects.push_back(std::move(*object));
        } else if (name == "IsTruncated") {
            const auto text = leaf_text(*doc, child);
            if (!text) continue;
            if (*text != "true" && *text != "false")
                return std::unexpected(Error{Error::Kind::Malformed, {}});
            page.is_truncated = *text == "true";
        } else if (name == "NextContinuationToken") {
            if (auto text = leaf_text(*doc, child)) page.next_continuation_token = std::move(*text);
        } else if (name == "EncodingType") {
            encoding_type = leaf_text(*doc, child);
        } else if (name == "Prefix") {
            page.prefix = leaf_text(*doc, child);
        } else if (name == "StartAfter") {
            page.start_after = leaf_text(*doc, child);
        } else if (name == "Delimiter") {
            page.delimiter = leaf_text(*doc, child);
        }
    }
    // The encoding may be named after the entries it applies to.
    const bool url_encoded = encoding_type == "url";
    for (auto* name : {&page.prefix, &page.start_after, &page.delimiter}) {
        if (auto decoded = decode_name(*name, url_encoded); !decoded)
            return std::unexpected(std::move(decoded.error()));
    }
    page.contents.reserve(objects.size());
    for (RawObject& object : objects) {
        if (auto decoded = decode_name(object.key, url_encoded); !decoded)
            return std::unexpected(std::move(decoded.error()));
        if (!object.key) continue;  // nothing to name it by
        if (!object.size) return std::unexpected(Error{Error::Kind::NoSize, *object.key});
        page.contents.push_back({std::move(*object.key), *object.size});
    }
    return page;
}

}  // namespace pelvane::storage
