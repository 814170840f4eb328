// Reading of one ListObjectsV2 answer into its page, straight from the parsed document and
// stopping at the first key past the number asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelvane::storage {

struct ListedObject {
    std::optional<std::string> key;
    std::optional<std::uint64_t> size;
};

struct ListPage {
    std::vector<ListedObject> contents;
    std::optional<bool> is_truncated;
    std::optional<std::string> next_continuation_token;
};

enum class ListPageError { Malformed, TooManyKeys };

// `body` is shared with the parse, so the page's text is never copied; it is released with the
// document before this returns.
std::expected<ListPage, ListPageError> read_list_page(std::shared_ptr<const std::string> body,
                                                      std::size_t max_keys);

}  // namespace pelvane::storage
