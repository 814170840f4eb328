// POSIX reads so that a directory or an unreadable file reports its own errno text, in the
// program's one form of I/O errors ("... (os error N)"). Memory is reserved only for a size
// within the limit, whatever size the file reports.
#include "cli/read_text_file.hpp"

#include "core/storage/read_whole.hpp"
#include "core/storage/storage.hpp"
#include "core/storage/storage_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fmt/core.h>

namespace pelvane::cli {
namespace {

// The end of the complete UTF-8 sequences of `text`: a sequence cut by the read buffer's end
// is left for the next read.
std::size_t complete_prefix(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0) length = 2;
        if ((byte & 0xF0) == 0xE0) length = 3;
        if ((byte & 0xF8) == 0xF0) length = 4;
        return length > back ? size - back : size;
    }
    return size;
}

// "16 MiB", "1 GiB", or a plain byte count for a limit that is no whole number of either.
std::string limit_text(std::size_t max_bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    if (max_bytes >= kGiB && max_bytes % kGiB == 0) return fmt::format("{} GiB", max_bytes / kGiB);
    if (max_bytes >= kMiB && max_bytes % kMiB == 0) return fmt::format("{} MiB", max_bytes / kMiB);
    return fmt::format("{} bytes", max_bytes);
}

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::string& path,
                                                       std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(storage::IoError::from_errno(errno).message());
    const auto fail = [fd](std::string why) {
        ::close(fd);
        return std::unexpected(std::move(why));
    };
    const auto too_large = [&] {
        return fail("larger than the limit of " + limit_text(max_bytes));
    };
    std::uint64_t size = 0;
    if (struct stat info{}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return too_large();
        size = static_cast<std::uint64_t>(info.st_size);
    }
    // Checked as it arrives, so a large binary file is refused at once, not read whole.
    std::size_t checked = 0;
    const auto complete_utf8 = [&checked](std::string_view text) {
        const std::size_t end = checked + complete_prefix(text.substr(checked));
        if (!storage::is_valid_utf8(text.substr(checked, end - checked))) return false;
        checked = end;
        return true;
    };
    const auto not_utf8 = [&] { return fail("stream did not contain valid UTF-8"); };
    auto text = storage::read_whole(fd, max_bytes, size, complete_utf8);
    if (!text) {
        switch (text.error().kind) {
            case storage::ReadWholeError::Kind::Io:
                return fail(storage::IoError::from_errno(text.error().error_number).message());
            case storage::ReadWholeError::Kind::TooLarge:
                return too_large();
            case storage::ReadWholeError::Kind::Refused:
                return not_utf8();
        }
    }
    if (!storage::is_valid_utf8(std::string_view(*text).substr(checked))) return not_utf8();
    ::close(fd);
    return std::move(*text);
}

}  // namespace pelvane::cli
