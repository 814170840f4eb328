// The `cpl` command: a regular file is one CPL; anything else is read as a package.
#include "cli/cpl_command.hpp"

#include "cli/cpl_details.hpp"
#include "cli/output.hpp"
#include "cli/package_stage.hpp"
#include "cli/read_text_file.hpp"
#include "core/cpl/reader.hpp"
#include "core/package/input.hpp"
#include "core/storage/storage.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace pelvane::cli {
namespace {

// Every path shown in an error message passes through storage::to_utf8_lossy, so both the file
// reader and the package reader render a path the same way.
std::string display_path(const std::string& path) {
    return storage::to_utf8_lossy(path);
}

std::expected<cpl::CompositionPlaylist, CommandError> read_cpl_file(const std::string& path) {
    // The read is bounded by storage::kMaxXmlDocumentBytes. A read failure becomes a CommandError
    // whose context names the path and whose single cause is the reader's own text.
    auto text = read_text_file(path, storage::kMaxXmlDocumentBytes);
    if (!text) {
        return std::unexpected(
            CommandError{fmt::format("reading CPL file {}", display_path(path)), {text.error()}});
    }
    // The text is moved into a shared const string, so the document is not copied again on its way
    // to the parser.
    auto cpl = cpl::parse_cpl(std::make_shared<const std::string>(std::move(*text)));
    if (!cpl) {
        return std::unexpected(CommandError{fmt::format("parsing CPL file {}", display_path(path)),
                                            {cpl.error().message()}});
    }
    return std::move(*cpl);
}

// The CPL is picked by the asset-map Id it is filed under; without --uuid the first one is
// shown, whatever its own Id.
std::expected<CplDetails, CommandError> package_cpl_details(
    const std::string& path, const std::optional<std::string>& uuid, CommandStage& stage) {
    // The stage is marked before the read, so a failure in reading or parsing is reported under
    // "reading the package".
    stage.enter("reading the package");
    auto input = package::read_package_input(path);
    if (!input) {
        const auto chain =
            input.error().context(fmt::format("cannot read package at {}", display_path(path)));
        return std::unexpected(CommandError{chain.message(), chain.causes()});
    }
    // The documents are read as the loader comes to them: reading and parsing are one stage.
    auto package = LoadedPackage::parse(std::move(*input));
    if (!package) {
        const auto chain = package.error().to_chain();
        return std::unexpected(CommandError{chain.message(), chain.causes()});
    }
    const auto view = package->report_view();
    // With no --uuid, an empty CPL list is the only error. Otherwise the first entry of view.cpls
    // is used.
    if (!uuid) {
        if (view.cpls.empty()) return std::unexpected(CommandError{"No CPLs found in package", {}});
        return cpl_details_from(*view.cpls.front().second);
    }
    // An unparsable --uuid and one that matches no key both end here. Both give the same message,
    // which quotes the uuid as typed.
    const auto not_found = [&] {
        return std::unexpected(CommandError{fmt::format("CPL with UUID {} not found", *uuid), {}});
    };
    // Keys are compared as parsed ImfUuid values, not as text, so any spelling that parses to the
    // same Id finds the same CPL.
    const auto wanted = types::ImfUuid::parse(*uuid);
    if (!wanted) return not_found();
    // This is a linear scan, and the first key equal to the wanted Id wins.
    for (const auto& [key, cpl] : view.cpls) {
        if (key == *wanted) return cpl_details_from(*cpl);
    }
    return not_found();
}

}  // namespace

std::expected<void, CommandError> cmd_cpl(const std::string& path,
                                          const std::optional<std::string>& uuid,
                                          CommandStage& stage) {
    // This overload of is_regular_file does not throw. A missing or unreadable path reads as
    // false, so it goes to the package reader, which then reports the failure.
    std::error_code ignored;
    const bool single_file = std::filesystem::is_regular_file(path, ignored);
    // details starts as an error only so it can be declared before the branches. Each branch
    // either assigns it or returns.
    std::expected<CplDetails, CommandError> details = std::unexpected(CommandError{});
    if (single_file) {
        stage.enter("reading the CPL file");
        auto cpl = read_cpl_file(path);
        // The reader's error is passed on unchanged; no context is added at this level.
        if (!cpl) return std::unexpected(cpl.error());
        details = cpl_details_from(*cpl);
    } else {
        details = package_cpl_details(path, uuid, stage);
        if (!details) return std::unexpected(details.error());
    }
    // This stage is entered only once details hold a value, because both failing branches have
    // already returned.
    stage.enter("writing the CPL details");
    const std::string text = format_cpl_details(*details);
    return write_stdout(text);
}

}  // namespace pelvane::cli
