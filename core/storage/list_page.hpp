// Reading of one ListObjectsV2 answer into its page, straight from the parsed document and
// stopping at the first key past the number asked. Names of a page that says it URL-encoded
// them come back decoded, as raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelvane::storage {

// An entry of the page; one without a key is passed over, one without a size refused.
struct ListedObject {
    std::string key;
    std::uint64_t size = 0;
};

struct ListPage {
    std::vector<ListedObject> contents;
    std::optional<bool> is_truncated;
    std::optional<std::string> next_continuation_token;
    // The request's parameters as the store echoes them.
    std::optional<std::string> prefix;
    std::optional<std::string> start_after;
    std::optional<std::string> delimiter;
};

struct ListPageError {
    enum class Kind {
        Malformed,
        TooManyKeys,
        NoSize,       // `text` is the entry's key
        BadEncoding,  // `text` is a name as it came, with its broken percent escape
    };
    Kind kind;
    std::string text;
};

// `body` is shared with the parse, so the page's text is never copied; it is released with the
// document before this returns.
std::expected<ListPage, ListPageError> read_list_page(std::shared_ptr<const std::string> body,
                                                      std::size_t max_keys);

}  // namespace pelvane::storage
