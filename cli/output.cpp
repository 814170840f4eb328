// A report that cannot be written (a full disk, a closed pipe) must not end as a success.
#include "cli/output.hpp"

#include "core/storage/storage_error.hpp"

#include <cerrno>
#include <cstdio>

namespace pelvane::cli {

std::expected<void, CommandError> write_stdout(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return {};
    const int error = errno;
    return std::unexpected(
        CommandError{"failed writing to standard output",
                     {error != 0 ? storage::IoError::from_errno(error).message() : "short write"}});
}

}  // namespace pelvane::cli
