// Parses the input argument, picks the back end, and runs the S3 collection on its own thread.
#include "core/package/input.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <fmt/core.h>

#include "core/storage/fs_storage.hpp"
#include "core/storage/s3_storage.hpp"

namespace pelvane::package {

namespace {

bool exists_locally(std::string_view argument) {
    struct stat info {};
    return lstat(std::string(argument).c_str(), &info) == 0;
}

ErrorChain chain_of(const storage::StorageError& error) {
    std::vector<std::string> causes;
    if (auto source = error.source_message()) causes.push_back(std::move(*source));
    return ErrorChain(error.message(), std::move(causes));
}

}  // namespace

std::string folder_prefix(std::string key) {
    // A key prefix is a plain string prefix to S3: "pkg" would also list "pkg-old/...".
    if (!key.empty() && !key.ends_with('/')) key += '/';
    return key;
}

std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument,
                                               const storage::Environment& env) {
    auto location = storage::StorageUri::parse(argument);
    if (!location) {
        // A URL-looking argument with an unknown scheme that names an existing local path
        // ("pkg2://x" as a directory) is that path.
        if (!exists_locally(argument)) {
            return std::unexpected(ErrorChain("parsing input URI", {location.error().message()}));
        }
        location = storage::StorageUri{std::string(argument), std::nullopt, storage::Scheme::File};
    }
    if (location->scheme == storage::Scheme::File) {
        storage::FsStorage fs;
        auto files = read_xml_files(*location, fs);
        if (!files) return std::unexpected(chain_of(files.error()));
        return std::move(*files);
    }
    if (!location->bucket) return std::unexpected(ErrorChain("s3 URI missing bucket"));
    auto client = storage::S3Client::from_config(storage::AwsConfig::load(env));
    auto files = read_s3(*location->bucket, folder_prefix(location->path), std::move(client));
    if (!files) return std::unexpected(files.error().to_chain());
    return std::move(*files);
}

std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument) {
    return read_input(argument, storage::Environment::from_process());
}

std::expected<XmlFiles, ImfError> read_s3(const std::string& bucket, const std::string& prefix,
                                          storage::S3Client client) {
    auto storage = storage::S3Storage::create(std::move(client));
    if (!storage)
        return std::unexpected(
            ImfError::io(storage::IoError::from_text(storage.error().message())));
    // The location is built from the parsed bucket and key, never re-parsed from text, so the
    // key prefix reaches the requests byte for byte.
    storage::StorageUri location{prefix, bucket, storage::Scheme::S3};

    std::promise<std::expected<XmlFiles, storage::StorageError>> promise;
    auto future = promise.get_future();
    try {
        std::jthread worker(
            [&promise, location = std::move(location), backend = std::move(*storage)]() mutable {
                try {
                    promise.set_value(read_xml_files(location, backend));
                } catch (...) {
                    promise.set_exception(std::current_exception());
                }
            });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "internal error: cannot start the S3 collection thread: %s\n",
                     e.what());
        std::abort();
    }
    try {
        auto files = future.get();
        if (!files)
            return std::unexpected(
                ImfError::io(storage::IoError::from_text(files.error().message())));
        return std::move(*files);
    } catch (const std::bad_alloc&) {
        throw;  // running out of memory ends the command, whichever thread it happened on
    } catch (const std::length_error&) {
        throw;
    } catch (const std::exception& e) {
        return std::unexpected(
            ImfError::io(storage::IoError::from_text(fmt::format("join error: {}", e.what()))));
    }
}

}  // namespace pelvane::package
