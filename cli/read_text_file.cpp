// POSIX reads so that a directory or an unreadable file reports its own errno text.
#include "cli/read_text_file.hpp"

#include "core/storage/storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelvane::cli {

std::expected<std::string, std::string> read_text_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(saved)));
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!storage::is_valid_utf8(text))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return text;
}

}  // namespace pelvane::cli
