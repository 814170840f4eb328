// Whole-file reads into their final buffer.
#include "core/storage/read_whole.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelvane::storage {

namespace {
// Bytes asked of one read into the text, so that `accept` can refuse a large file early.
constexpr std::size_t kStep = std::size_t{4} << 20;
}  // namespace

std::expected<std::string, ReadWholeError> read_whole(
    int fd, std::uint64_t limit, std::uint64_t size_hint,
    const std::function<bool(std::string_view)>& accept) {
    std::string text;
    if (size_hint > 0 && size_hint <= limit) text.reserve(static_cast<std::size_t>(size_hint));
    for (;;) {
        ssize_t got = 0;
        if (text.size() < text.capacity()) {
            const std::size_t old = text.size();
            const std::size_t want = std::min(kStep, text.capacity() - old);
            text.resize_and_overwrite(old + want, [&](char* p, std::size_t) {
                got = ::read(fd, p + old, want);
                return old + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
            });
        } else {
            // Full, at the reported size or with none reported: a small read tells the end from
            // more text, which is then appended (growing the text only for a file that grew or
            // had no size).
            char probe[65536];
            got = ::read(fd, probe, sizeof probe);
            if (got > 0) {
                if (static_cast<std::uint64_t>(got) > limit - text.size())
                    return std::unexpected(ReadWholeError{ReadWholeError::Kind::TooLarge});
                text.append(probe, static_cast<std::size_t>(got));
            }
        }
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(ReadWholeError{ReadWholeError::Kind::Io, errno});
        }
        if (text.size() > limit)
            return std::unexpected(ReadWholeError{ReadWholeError::Kind::TooLarge});
        if (accept && !accept(text))
            return std::unexpected(ReadWholeError{ReadWholeError::Kind::Refused});
    }
    return text;
}

}  // namespace pelvane::storage
