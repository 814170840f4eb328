// The `cpl` command: a regular file is one CPL; anything else is read as a package.
#include "cli/cpl_command.hpp"

#include "cli/cpl_details.hpp"
#include "cli/read_text_file.hpp"
#include "core/cpl/reader.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pelvane::cli {
namespace {

std::expected<cpl::CompositionPlaylist, CommandError> read_cpl_file(const std::string& path) {
    auto text = read_text_file(path);
    if (!text) {
        return std::unexpected(
            CommandError{fmt::format("reading CPL file {}", path), {text.error()}});
    }
    auto cpl = cpl::parse_cpl(*text);
    if (!cpl) {
        return std::unexpected(
            CommandError{fmt::format("parsing CPL file {}", path), {cpl.error().message()}});
    }
    return std::move(*cpl);
}

std::expected<cpl::CompositionPlaylist, CommandError> read_package_cpl(
    const std::string& path, const std::optional<std::string>& uuid) {
    (void)path;
    (void)uuid;
    return std::unexpected(CommandError{"package input is not available yet", {}});
}

}  // namespace

std::expected<void, CommandError> cmd_cpl(const std::string& path,
                                          const std::optional<std::string>& uuid) {
    std::error_code ignored;
    const bool single_file = std::filesystem::is_regular_file(path, ignored);
    auto cpl = single_file ? read_cpl_file(path) : read_package_cpl(path, uuid);
    if (!cpl) return std::unexpected(cpl.error());
    const std::string text = format_cpl_details(cpl_details_from(*cpl));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return {};
}

}  // namespace pelvane::cli
