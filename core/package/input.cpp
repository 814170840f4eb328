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

#include "core/package/package.hpp"
#include "core/package/unicode_lower.hpp"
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

// The keys and sizes of listed entries ("s3://bucket/key") into the listing.
void add_listed(const std::vector<storage::Entry>& entries, const std::string& bucket,
                ObjectListing& listing) {
    const std::string scheme_and_bucket = "s3://" + bucket + "/";
    for (const storage::Entry& entry : entries) {
        if (!entry.path.starts_with(scheme_and_bucket)) continue;
        listing.insert_or_assign(entry.path.substr(scheme_and_bucket.size()), entry.size);
    }
}

// The folder of the asset map the package model will take, by its key; the prefix's own folder
// when there is no asset map (the package then fails to load).
std::string asset_map_folder(const XmlFiles& files, const std::string& bucket,
                             const std::string& prefix) {
    std::string_view key = prefix;
    const std::string scheme_and_bucket = "s3://" + bucket + "/";
    if (const auto path = find_file_path(files, "ASSETMAP.xml");
        path && path->starts_with(scheme_and_bucket)) {
        key = path->substr(scheme_and_bucket.size());
    } else if (key.ends_with('/')) {
        key.remove_suffix(1);
        return std::string(key);
    }
    const auto slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash));
}

// The XML texts and the listing of `location`; the asset map's folder is listed as well when
// the location's prefix does not cover it.
std::expected<PackageInput, storage::StorageError> collect_s3(const storage::StorageUri& location,
                                                              storage::Storage& backend,
                                                              const storage::S3Client& client) {
    auto collection = collect_xml_files(location, backend);
    if (!collection) return std::unexpected(std::move(collection.error()));
    const std::string& bucket = *location.bucket;
    S3Objects objects{
        bucket, asset_map_folder(collection->files, bucket, location.path), {}, client};
    add_listed(collection->entries, bucket, objects.listing);
    const std::string folder = objects.key_in_folder("");
    if (!folder.starts_with(location.path)) {
        auto entries = backend.list(storage::StorageUri{folder, bucket, storage::Scheme::S3});
        if (!entries) return std::unexpected(std::move(entries.error()));
        add_listed(*entries, bucket, objects.listing);
    }
    return PackageInput{std::move(collection->files), std::move(objects)};
}

}  // namespace

std::string listing_prefix(std::string key) {
    // A location that names the asset map itself stands for the asset map's folder.
    const auto slash = key.rfind('/');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(key)
                                      : std::string_view(key).substr(slash + 1);
    if (to_lower_full(last) == "assetmap.xml") {
        key.resize(slash == std::string::npos ? 0 : slash + 1);
        return key;
    }
    return folder_prefix(std::move(key));
}

std::string folder_prefix(std::string key) {
    // A key prefix is a plain string prefix to S3: "pkg" would also list "pkg-old/...".
    if (!key.empty() && !key.ends_with('/')) key += '/';
    return key;
}

std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument,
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
        return PackageInput{std::move(*files), std::nullopt};
    }
    if (!location->bucket) return std::unexpected(ErrorChain("s3 URI missing bucket"));
    auto client = storage::S3Client::from_config(storage::AwsConfig::load(env));
    auto input = read_s3(*location->bucket, listing_prefix(location->path), std::move(client));
    if (!input) return std::unexpected(input.error().to_chain());
    return std::move(*input);
}

std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument) {
    return read_package_input(argument, storage::Environment::from_process());
}

std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument,
                                               const storage::Environment& env) {
    auto input = read_package_input(argument, env);
    if (!input) return std::unexpected(std::move(input.error()));
    return std::move(input->files);
}

std::expected<XmlFiles, ErrorChain> read_input(std::string_view argument) {
    return read_input(argument, storage::Environment::from_process());
}

std::expected<PackageInput, ImfError> read_s3(const std::string& bucket, const std::string& prefix,
                                              storage::S3Client client) {
    auto storage = storage::S3Storage::create(client);
    if (!storage)
        return std::unexpected(
            ImfError::io(storage::IoError::from_text(storage.error().message())));
    // The location is built from the parsed bucket and key, never re-parsed from text, so the
    // key prefix reaches the requests byte for byte.
    storage::StorageUri location{prefix, bucket, storage::Scheme::S3};

    std::promise<std::expected<PackageInput, storage::StorageError>> promise;
    auto future = promise.get_future();
    try {
        std::jthread worker([&promise, &client, location = std::move(location),
                             backend = std::move(*storage)]() mutable {
            try {
                promise.set_value(collect_s3(location, backend, client));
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
        auto input = future.get();
        if (!input)
            return std::unexpected(
                ImfError::io(storage::IoError::from_text(input.error().message())));
        return std::move(*input);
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
