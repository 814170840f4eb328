// Lists a location and reads its XML files; unreadable files are warned about and skipped.
#include "core/package/read_xml_files.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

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

struct Step {
    enum class Kind { NotAFile, TooLarge, Read };
    const storage::Entry* entry;
    Kind kind;
    storage::StorageUri location;  // for Read
};

using Outcome = std::optional<std::expected<std::string, storage::StorageError>>;

// Reads the Read steps, up to the back end's number at once, each outcome at its step's index.
// An exception of a read (running out of memory) is rethrown here, the first in listing order.
std::vector<Outcome> read_all(const std::vector<Step>& steps, storage::Storage& storage) {
    std::vector<Outcome> outcomes(steps.size());
    std::vector<std::exception_ptr> failures(steps.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < steps.size(); i = next++) {
            if (steps[i].kind != Step::Kind::Read) continue;
            try {
                outcomes[i].emplace(storage.read_to_string(steps[i].location));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const std::size_t reads = static_cast<std::size_t>(std::count_if(
        steps.begin(), steps.end(), [](const Step& s) { return s.kind == Step::Kind::Read; }));
    const std::size_t helpers = std::min(std::max<std::size_t>(storage.parallel_reads(), 1), reads);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 1; t < helpers; ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer at once; the calling thread reads too
            }
        }
        work();
    }
    for (const auto& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return outcomes;
}

}  // namespace

std::expected<XmlFiles, storage::StorageError> read_xml_files(const storage::StorageUri& uri,
                                                              storage::Storage& storage) {
    auto collection = collect_xml_files(uri, storage);
    if (!collection) return std::unexpected(std::move(collection.error()));
    return std::move(collection->files);
}

std::expected<XmlCollection, storage::StorageError> collect_xml_files(
    const storage::StorageUri& uri, storage::Storage& storage) {
    auto entries = storage.list(uri);
    if (!entries) return std::unexpected(entries.error());

    // First what each entry calls for, in listing order; the reads then run (several at once
    // where the back end allows), and their outcomes are taken in listing order again, so the
    // warnings and the map are what one read after another would give.
    std::vector<Step> steps;
    std::optional<storage::StorageError> stop;
    for (const storage::Entry& entry : *entries) {
        if (!has_xml_suffix(entry.path)) continue;
        if (!entry.is_file) {
            steps.push_back({&entry, Step::Kind::NotAFile, {}});
            continue;
        }
        auto location = entry_location(uri, entry);
        if (!location) {
            stop = location.error();
            break;
        }
        if (entry.size > storage::kMaxXmlDocumentBytes) {
            // Refused by the listed size, before anything is fetched or reserved.
            steps.push_back({&entry, Step::Kind::TooLarge, {}});
            continue;
        }
        steps.push_back({&entry, Step::Kind::Read, std::move(*location)});
    }
    auto outcomes = read_all(steps, storage);

    XmlFiles files;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const storage::Entry& entry = *steps[i].entry;
        switch (steps[i].kind) {
            case Step::Kind::NotAFile:
                files.unreadable.insert_or_assign(entry.path, "not a regular file");
                continue;
            case Step::Kind::TooLarge: {
                const auto error = storage::StorageError::backend(
                    fmt::format("larger than the {}-byte limit for XML documents: {}",
                                storage::kMaxXmlDocumentBytes, storage::to_utf8_lossy(entry.path)));
                warn(entry.path, error);
                files.unreadable.insert_or_assign(entry.path, error.message());
                continue;
            }
            case Step::Kind::Read:
                break;
        }
        auto& text = *outcomes[i];
        if (!text) {
            warn(entry.path, text.error());
            files.unreadable.insert_or_assign(entry.path, text.error().message());
            continue;
        }
        files.unreadable.erase(entry.path);
        files.insert_or_assign(entry.path, std::move(*text));
    }
    if (stop) return std::unexpected(std::move(*stop));
    return XmlCollection{std::move(files), std::move(*entries)};
}

}  // namespace pelvane::package
