// Parses the input argument, picks the back end, and runs the S3 listing on its own thread.
#include "core/package/input.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <fmt/core.h>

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

// The listing of `prefix`: every object below it, by key.
std::expected<PackageInput, storage::StorageError> list_s3(const storage::StorageUri& location,
                                                           storage::Storage& backend,
                                                           const storage::S3Client& client) {
    auto entries = backend.list(location);
    if (!entries) return std::unexpected(std::move(entries.error()));
    const std::string& bucket = *location.bucket;
    std::string folder = location.path;
    if (folder.ends_with('/')) folder.pop_back();
    S3Objects objects{bucket, std::move(folder), {}, client};
    add_listed(*entries, bucket, objects.listing);
    return PackageInput{{}, {}, std::move(objects)};
}

// For `validate`, a local path that names the asset map file itself stands for its directory.
std::string local_folder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return path;
    const std::filesystem::path named(path);
    if (to_lower_full(named.filename().native()) != "assetmap.xml") return path;
    const auto parent = named.parent_path();
    return parent.empty() ? std::string(".") : parent.native();
}

// True for a key whose last component is the asset map's name, in any case.
bool names_asset_map(std::string_view key) {
    const auto slash = key.rfind('/');
    return to_lower_full(slash == std::string_view::npos ? key : key.substr(slash + 1)) ==
           "assetmap.xml";
}

// A location that names the asset map names an existing one: a listed key, byte for byte, whose
// folder is the package's; else a key prefix "KEY/" holding objects, which is the package's
// folder as a local directory of that name would be; else nothing, as a missing local file.
std::expected<void, ErrorChain> settle_asset_map_location(const std::string& key,
                                                          S3Objects& objects) {
    if (!names_asset_map(key) || objects.listing.contains(key)) return {};
    const std::string below = key + "/";
    const auto first = objects.listing.lower_bound(below);
    if (first == objects.listing.end() || !first->first.starts_with(below)) {
        return std::unexpected(ErrorChain(std::string(kFileNotFound)));
    }
    ObjectListing inside;
    for (auto it = first; it != objects.listing.end() && it->first.starts_with(below); ++it)
        inside.insert(*it);
    objects.listing = std::move(inside);
    objects.folder_key = key;
    return {};
}

}  // namespace

std::string listing_prefix(std::string key) {
    // A location that names the asset map itself stands for the asset map's folder.
    const auto slash = key.rfind('/');
    if (names_asset_map(key)) {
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
        const std::string folder = local_folder(location->path);
        storage::FsStorage fs;
        auto entries = fs.list(storage::StorageUri{folder, std::nullopt, storage::Scheme::File});
        if (!entries) return std::unexpected(chain_of(entries.error()));
        std::error_code ec;
        std::filesystem::path root = std::filesystem::canonical(folder, ec);
        if (ec) root = folder;
        return PackageInput{std::move(root), std::move(*entries), std::nullopt};
    }
    if (!location->bucket) return std::unexpected(ErrorChain("s3 URI missing bucket"));
    auto client = storage::S3Client::from_config(storage::AwsConfig::load(env));
    auto input = read_s3(*location->bucket, listing_prefix(location->path), std::move(client));
    if (!input) return std::unexpected(input.error().to_chain());
    if (auto settled = settle_asset_map_location(location->path, *input->objects); !settled)
        return std::unexpected(std::move(settled.error()));
    return std::move(*input);
}

std::expected<PackageInput, ErrorChain> read_package_input(std::string_view argument) {
    return read_package_input(argument, storage::Environment::from_process());
}

std::expected<std::unique_ptr<DocumentReader>, ImfError> PackageInput::documents() const {
    if (!objects) return local_documents(root, entries);
    auto storage = storage::S3Storage::create(objects->client);
    if (!storage)
        return std::unexpected(
            ImfError::io(storage::IoError::from_text(storage.error().message())));
    return object_documents(objects->bucket, objects->folder_key, objects->listing,
                            std::make_unique<storage::S3Storage>(std::move(*storage)));
}

std::expected<Package, ImfError> parse_package(const PackageInput& input) {
    auto documents = input.documents();
    if (!documents) return std::unexpected(std::move(documents.error()));
    return Package::parse(**documents);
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
                promise.set_value(list_s3(location, backend, client));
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
