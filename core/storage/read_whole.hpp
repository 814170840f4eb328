// Reads an open file to its end straight into the string it returns: the reported size reserves
// it once, so the text is neither grown by copying nor copied from a staging buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace pelvane::storage {

struct ReadWholeError {
    enum class Kind { Io, TooLarge, Refused } kind;
    int error_number = 0;  // for Io
};

// `size_hint` (the file's reported size, 0 when unknown) reserves the text when within `limit`;
// more than `limit` bytes is TooLarge. `accept`, when given, sees the text read so far after
// each read (at most a few MiB more each time) and refuses it by returning false.
std::expected<std::string, ReadWholeError> read_whole(
    int fd, std::uint64_t limit, std::uint64_t size_hint,
    const std::function<bool(std::string_view)>& accept = {});

}  // namespace pelvane::storage
