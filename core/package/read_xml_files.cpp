// Lists a location and reads its XML files; unreadable files are warned about and skipped.
#include "core/package/read_xml_files.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/core.h>

#include "xml/quote.hpp"

namespace pelvane::package {

namespace {

bool has_xml_suffix(std::string_view path) {
    if (path.size() < 4) return false;
    std::string tail(path.substr(path.size() - 4));
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".xml";
}

// The location of a listed entry, built from the listed location rather than by parsing the
// entry's text again: local paths may hold "://" and S3 keys any bytes.
std::expected<storage::StorageUri, storage::StorageError> entry_location(
    const storage::StorageUri& listed, const storage::Entry& entry) {
    if (listed.scheme == storage::Scheme::File) {
        return storage::StorageUri{entry.path, std::nullopt, storage::Scheme::File};
    }
    if (listed.bucket) {
        const std::string prefix = "s3://" + *listed.bucket + "/";
        if (entry.path.starts_with(prefix)) {
            return storage::StorageUri{entry.path.substr(prefix.size()), listed.bucket,
                                       storage::Scheme::S3};
        }
    }
    return storage::StorageUri::parse(entry.path);
}

// The path and the reason may hold any bytes of a file or object name: they are escaped so
// that none drives the terminal.
void warn(std::string_view path, const storage::StorageError& error) {
    const std::string line =
        fmt::format("Warning: failed to read XML file {}: {}\n",
                    xml::escape_outside_text(storage::to_utf8_lossy(path)),
                    xml::escape_outside_text(storage::to_utf8_lossy(error.message())));
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size() ||
        std::fflush(stderr) != 0) {
        std::abort();
    }
}

}  // namespace

std::expected<XmlFiles, storage::StorageError> read_xml_files(const storage::StorageUri& uri,
                                                              storage::Storage& storage) {
    auto entries = storage.list(uri);
    if (!entries) return std::unexpected(entries.error());

    XmlFiles files;
    for (const storage::Entry& entry : *entries) {
        if (!has_xml_suffix(entry.path)) continue;
        if (!entry.is_file) {
            files.unreadable.insert_or_assign(entry.path, "not a regular file");
            continue;
        }
        auto location = entry_location(uri, entry);
        if (!location) return std::unexpected(location.error());
        if (entry.size > storage::kMaxXmlDocumentBytes) {
            // Refused by the listed size, before anything is fetched or reserved.
            const auto error = storage::StorageError::backend(
                fmt::format("larger than the {}-byte limit for XML documents: {}",
                            storage::kMaxXmlDocumentBytes, storage::to_utf8_lossy(entry.path)));
            warn(entry.path, error);
            files.unreadable.insert_or_assign(entry.path, error.message());
            continue;
        }
        auto text = storage.read_to_string(*location);
        if (!text) {
            warn(entry.path, text.error());
            files.unreadable.insert_or_assign(entry.path, text.error().message());
            continue;
        }
        files.unreadable.erase(entry.path);
        files.insert_or_assign(entry.path, std::move(*text));
    }
    return files;
}

}  // namespace pelvane::package
