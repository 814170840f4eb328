// POSIX reads so that a directory or an unreadable file reports its own errno text, in the
// program's one form of I/O errors ("... (os error N)").
#include "cli/read_text_file.hpp"

#include "core/storage/storage.hpp"
#include "core/storage/storage_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(storage::IoError::from_errno(errno).message());
    std::string text;
    // Room for the whole file at once: growing by doubling would copy the text several times.
    if (struct stat info{}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    std::size_t checked = 0;
    const auto not_utf8 = [&] {
        ::close(fd);
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return std::unexpected(storage::IoError::from_errno(saved).message());
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked as it arrives, so a large binary file is refused at once, not read whole.
        const std::size_t end = checked + complete_prefix(std::string_view(text).substr(checked));
        if (!storage::is_valid_utf8(std::string_view(text).substr(checked, end - checked))) {
            return not_utf8();
        }
        checked = end;
    }
    if (!storage::is_valid_utf8(std::string_view(text).substr(checked))) return not_utf8();
    ::close(fd);
    return text;
}

}  // namespace pelvane::cli
