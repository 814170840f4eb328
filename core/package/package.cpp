// The package loader: VOLINDEX, ASSETMAP, asset paths, PKLs, then every other XML asset tried as
// a CPL, an OPL and an SCM.
#include "core/package/package.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

#include "core/cpl/reader.hpp"
#include "core/diagnostics/codes.hpp"
#include "core/package/document_findings.hpp"
#include "core/package/unicode_lower.hpp"
#include "core/storage/fs_storage.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/package_folder.hpp"

namespace pelvane::package {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::ValidationIssue;
namespace fs = std::filesystem;

// The components of a "/"-separated path that name something: empty and "." ones dropped.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> components;
    for (std::size_t start = 0; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(component);
        start = end + 1;
    }
    return components;
}

// The file name of a "/"-separated path: its last component, trailing separators and "."
// ignored; the whole path when there is none (empty, "/", ".") or it is "..". Allocates nothing:
// it runs once per key on every lookup.
std::string_view file_name_of(std::string_view path) {
    for (std::size_t end = path.size(); end > 0;) {
        const auto slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        const auto component = path.substr(start, end - start);
        if (!component.empty() && component != ".") return component == ".." ? path : component;
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    return path;
}

bool ends_with_xml_any_case(std::string_view path) {
    if (path.size() < 4) return false;
    std::string_view suffix = path.substr(path.size() - 4);
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'x' && (suffix[2] | 0x20) == 'm' &&
           (suffix[3] | 0x20) == 'l';
}

// The chunk's file under the root: its components joined to the root, empty and "." ones
// dropped, no link resolved. A chunk path that can name no file (a folder, a name too long)
// keeps a trailing separator, so that nothing takes it for a file or looks it up.
std::string joined_path(const fs::path& root, std::string_view chunk_path) {
    std::string base = root.native();
    if (base.ends_with('/')) base.pop_back();  // the file-system root itself
    std::string joined = storage::join_components(base, chunk_path);
    if (base.empty()) joined.insert(0, "/");
    if (storage::names_no_file(chunk_path) && !joined.ends_with('/')) joined += '/';
    return joined;
}

// Without a package root (object-store input) a chunk path is used as written, except one that
// would leave the folder of the asset map, which is refused as a local package's would be.
bool usable_as_written(std::string_view chunk_path) {
    if (chunk_path.starts_with('/')) return false;
    for (auto component : components_of(chunk_path)) {
        if (component == "..") return false;
    }
    return true;
}

// The name of the first element of an XML text, read without parsing the whole document: a
// truncated or otherwise broken document still shows what it meant to be.
std::optional<std::string_view> first_element_name(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto skip_past = [&text](std::string_view end) {
        const auto at = text.find(end);
        if (at == std::string_view::npos) return false;
        text.remove_prefix(at + end.size());
        return true;
    };
    while (true) {
        const auto start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return std::nullopt;
        text.remove_prefix(start);
        if (text.starts_with("<?")) {
            if (!skip_past("?>")) return std::nullopt;
        } else if (text.starts_with("<!--")) {
            if (!skip_past("-->")) return std::nullopt;
        } else if (text.starts_with("<!")) {
            // A document type declaration: its internal subset and quoted texts may hold '>'.
            std::size_t i = 2;
            int depth = 0;
            char quote = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
            if (i >= text.size()) return std::nullopt;
            text.remove_prefix(i + 1);
        } else if (text.starts_with('<')) {
            text.remove_prefix(1);
            const auto end = text.find_first_of(" \t\r\n/>");
            auto name = text.substr(0, end == std::string_view::npos ? text.size() : end);
            if (name.empty()) return std::nullopt;
            return name;
        } else {
            return std::nullopt;
        }
    }
}

// A document that names itself a composition playlist, an output profile list or a sidecar
// composition map but that its reader refused is a fault of the package; any other unreadable
// XML asset may be a sidecar file of a kind not read here.
IssueSeverity unreadable_xml_asset_severity(std::string_view text) {
    auto name = first_element_name(text);
    if (!name) return IssueSeverity::Warning;
    if (const auto colon = name->rfind(':'); colon != std::string_view::npos) {
        name->remove_prefix(colon + 1);
    }
    constexpr std::array<std::string_view, 3> kPackageDocuments = {
        "CompositionPlaylist", "OutputProfileList", "SidecarCompositionMap"};
    return std::ranges::find(kPackageDocuments, *name) != kPackageDocuments.end()
               ? IssueSeverity::Error
               : IssueSeverity::Warning;
}

// A document a packing list declares as XML that is not well-formed XML is damaged, whatever
// kind of document it was meant to be.
IssueSeverity unparsed_xml_asset_severity(std::string_view text, bool declared,
                                          const cpl::CplParseError& error) {
    const auto* source = error.source();
    if (declared && source != nullptr && source->kind() == bind::BindError::Kind::Xml) {
        return IssueSeverity::Error;
    }
    return unreadable_xml_asset_severity(text);
}

ValidationIssue parse_issue(IssueSeverity severity, std::string_view code, std::string message) {
    return ValidationIssue::make(severity, Category::Structure, code, std::move(message));
}

ValidationIssue in_file(ValidationIssue issue, std::optional<fs::path> file) {
    diagnostics::Location location;
    location.file = std::move(file);
    return std::move(issue).with_location(std::move(location));
}

// A declared document that could not be had at all: missing, not a regular file, unreadable,
// too large or not UTF-8. It lies at its location: the chunk joined to the package's folder.
ValidationIssue unreadable_document(std::string message, const types::ImfUuid& asset_id,
                                    std::string_view location) {
    while (location.size() > 1 && location.ends_with('/')) location.remove_suffix(1);
    return in_file(parse_issue(IssueSeverity::Error,
                               diagnostics::code(diagnostics::PelvaneCode::XmlReadError),
                               std::move(message)),
                   fs::path(location))
        .with_context("asset_uuid", types::to_string(asset_id));
}

// Where a chunk's document is read: the path the asset path rules give locally, the object
// under the folder on an object store. None for a chunk path that is refused (the asset paths
// report it); a chunk path that names a folder gives its joined path with a trailing separator,
// which names no document.
std::optional<std::string> document_location(const Package& model, const std::string& folder,
                                             std::string_view chunk_path) {
    if (!model.root_path.empty()) {
        auto path = sanitize_asset_path(model.root_path, chunk_path);
        if (!path) return std::nullopt;
        return path->native();
    }
    if (!usable_as_written(chunk_path)) return std::nullopt;
    if (storage::names_no_file(chunk_path)) {
        return storage::join_components(folder, chunk_path) + '/';
    }
    if (!model.object_location.starts_with("s3://"))
        return storage::join_components(folder, chunk_path);
    // "s3://bucket/folder": the key under the folder exactly as the storage checks form it.
    const std::string_view location = model.object_location;
    const auto slash = location.find('/', 5);
    const std::string bucket_part(
        location.substr(0, slash == std::string_view::npos ? location.size() : slash));
    const std::string folder_key =
        slash == std::string_view::npos ? std::string() : std::string(location.substr(slash + 1));
    const auto key = storage::object_key_of(folder_key, chunk_path);
    if (!key) return std::nullopt;
    return bucket_part + "/" + *key;
}

// The document at `location` as read into `files`, or why it could not be had.
std::expected<const std::string*, std::string> document_at(const XmlFiles& files,
                                                           const std::string& location) {
    if (location.ends_with('/')) return std::unexpected(std::string(kFileNotFound));
    if (auto text = files.find(location); text != files.end()) return &text->second;
    if (auto failed = files.unreadable.find(location); failed != files.unreadable.end()) {
        return std::unexpected(failed->second);
    }
    return std::unexpected(std::string(kFileNotFound));
}

// Reads the documents of the chunks that `wanted` picks, all at once.
template <typename Wanted>
void read_chunk_documents(const Package& model, const std::string& folder,
                          std::span<const assetmap::Asset* const> assets, Wanted wanted,
                          DocumentReader& reader, XmlFiles& files) {
    std::vector<std::string> locations;
    for (const auto* asset : assets) {
        for (const auto& chunk : asset->chunk_list.chunks) {
            if (!wanted(*asset, chunk.path)) continue;
            auto location = document_location(model, folder, chunk.path);
            if (location && !location->ends_with('/')) locations.push_back(std::move(*location));
        }
    }
    reader.read(locations, files);
}

// The text of a collected file as one shared string, moved out of the collection on its first
// use: a CPL model keeps it as its source text without a copy, and a later chunk naming the same
// file gets the same string.
using HandedTexts = std::map<std::string, std::shared_ptr<const std::string>>;
std::shared_ptr<const std::string> hand_over(XmlFiles& files, HandedTexts& handed,
                                             const std::string& key) {
    auto [at, inserted] = handed.try_emplace(key);
    if (inserted) at->second = std::make_shared<const std::string>(std::move(files.at(key)));
    return at->second;
}

// The assets of the asset map in document order, each Id once: a repeated Id keeps its first
// occurrence and is reported once, at its second.
std::vector<const assetmap::Asset*> distinct_assets(const assetmap::AssetMap& asset_map,
                                                    const fs::path& asset_map_file,
                                                    std::vector<ValidationIssue>& issues) {
    std::vector<const assetmap::Asset*> assets;
    std::unordered_map<types::ImfUuid, std::size_t> occurrences;
    assets.reserve(asset_map.asset_list.assets.size());
    for (const auto& asset : asset_map.asset_list.assets) {
        const std::size_t seen = ++occurrences[asset.id];
        if (seen == 1) {
            assets.push_back(&asset);
            continue;
        }
        if (seen != 2) continue;
        const std::string id = types::to_string(asset.id);
        issues.push_back(
            in_file(ValidationIssue::make(IssueSeverity::Error, Category::Reference,
                                          diagnostics::St2067_2_2020::DuplicateUuid,
                                          fmt::format("Duplicate asset UUID {} in ASSETMAP", id)),
                    asset_map_file)
                .with_context("asset_uuid", id));
    }
    return assets;
}

}  // namespace

std::optional<fs::path> sanitize_asset_path(const fs::path& root, std::string_view chunk_path) {
    // Without a root nothing can lie under it (joining would start at the file-system root).
    if (root.empty()) return std::nullopt;
    if (!chunk_path.empty() && chunk_path.front() == '/') return std::nullopt;
    // No file name holds a NUL byte; the system calls would see only the part before it.
    if (chunk_path.find('\0') != std::string_view::npos) return std::nullopt;
    for (auto component : components_of(chunk_path)) {
        if (component == "..") return std::nullopt;
    }
    const std::string joined = joined_path(root, chunk_path);
    // A name no file can bear is missing, as it is on an object store: nothing is looked up.
    if (storage::name_too_long(chunk_path)) return fs::path(joined);
    // Looked up from the folder's descriptor, so that the folder's own path is no part of it.
    const storage::PackageFolder folder(root);
    if (folder.fd() < 0) return fs::path(joined);  // no folder there: nothing in it
    const auto resolved = folder.resolve(chunk_path);
    switch (resolved.kind) {
        case storage::Resolution::Kind::Inside: {
            // Written as a folder ("x/", "x/."), it names what it leads to only if that is one.
            if (storage::names_folder(chunk_path)) {
                const auto info = storage::stat_below(folder.fd(), folder.root(), resolved.path);
                if (!info || !S_ISDIR(info->st_mode)) return fs::path(joined);
            }
            return resolved.path.empty() ? root : root / resolved.path;
        }
        case storage::Resolution::Kind::Outside:
            return std::nullopt;
        case storage::Resolution::Kind::NoFile:
            // Missing, a dangling link, a link loop, through a file: it stands as joined, and
            // nothing is read through it.
            return fs::path(joined);
        case storage::Resolution::Kind::Failed:
            // A permission, an I/O error: unless the lookup had left the folder, what exists of
            // the path lies inside it; a link out of the package never passes.
            if (resolved.left) return std::nullopt;
            return fs::path(joined);
    }
    return std::nullopt;
}

std::expected<Package, ImfError> Package::parse(XmlFiles files) {
    return parse(*memory_documents(std::move(files)));
}

std::expected<Package, ImfError> Package::parse(DocumentReader& reader) {
    Package model;
    model.root_path = reader.root();
    model.object_location = reader.object_location();
    std::string folder = reader.folder_location();
    if (folder.empty()) folder = model.object_location;
    XmlFiles files;

    // The asset map and the volume index are the folder's own entries of those names, in any
    // case; of several, the first in byte order that can be read.
    const auto asset_map_candidates = reader.folder_entries("ASSETMAP.xml");
    const auto volindex_candidates = reader.folder_entries("VOLINDEX.xml");
    const auto first_readable = [&](const std::vector<std::string>& candidates,
                                    std::size_t& next) -> const std::string* {
        for (; next < candidates.size(); ++next) {
            if (files.contains(candidates[next])) return &candidates[next];
            reader.read_entries(std::span(&candidates[next], 1), files);
            if (files.contains(candidates[next])) return &candidates[next];
        }
        return nullptr;
    };
    {
        // Both first candidates in one batch: on an object store they travel together.
        std::vector<std::string> first;
        if (!asset_map_candidates.empty()) first.push_back(asset_map_candidates.front());
        if (!volindex_candidates.empty()) first.push_back(volindex_candidates.front());
        reader.read_entries(first, files);
    }
    // Of candidates none of which could be read, the first that is there: an entry that names
    // no file (a dangling link) is as absent as on an object store.
    const auto first_present = [&](const std::vector<std::string>& candidates) -> const char* {
        for (const auto& candidate : candidates) {
            const auto reason = files.unreadable.find(candidate);
            if (reason != files.unreadable.end() && reason->second != kFileNotFound)
                return reason->second.c_str();
        }
        return nullptr;
    };
    std::size_t next_volindex = 0;
    const std::string* volindex_location = first_readable(volindex_candidates, next_volindex);
    if (volindex_location) model.volindex_entry = std::string(file_name_of(*volindex_location));
    auto volindex_observations = document_observations();
    const char* volindex_reason = volindex_location ? nullptr : first_present(volindex_candidates);
    if (volindex_reason != nullptr) {
        model.volindex_issues.push_back(parse_issue(
            IssueSeverity::Warning, diagnostics::code(diagnostics::PelvaneCode::XmlReadError),
            fmt::format("VOLINDEX.xml could not be read: {}; single-volume package assumed",
                        volindex_reason)));
    } else if (!volindex_location) {
        model.volindex_issues.push_back(parse_issue(
            IssueSeverity::Info, diagnostics::code(diagnostics::St429_9_2014::VolindexMissing),
            "VOLINDEX.xml is absent; single-volume package assumed"));
    } else if (auto index = assetmap::read_volume_index(files.at(*volindex_location),
                                                        &volindex_observations);
               index) {
        model.volume_index = *index;
        // A warning, like a volume index that could not be read: its one value was read.
        file_observations(volindex_observations, fs::path(*volindex_location),
                          IssueSeverity::Warning, model.volindex_issues);
    } else {
        model.volindex_issues.push_back(parse_issue(
            IssueSeverity::Error, diagnostics::code(diagnostics::St429_9_2014::MalformedXml),
            fmt::format("VOLINDEX.xml is not well-formed XML: {}", index.error().message())));
    }

    std::size_t next_asset_map = 0;
    const std::string* asset_map_location = first_readable(asset_map_candidates, next_asset_map);
    if (asset_map_location == nullptr) {
        // Present but not read (not a regular file, too large, unreadable, not UTF-8) is not
        // missing: the reason is what the user needs.
        if (const char* reason = first_present(asset_map_candidates)) {
            return std::unexpected(ImfError::unreadable_file("ASSETMAP.xml", reason));
        }
        return std::unexpected(
            ImfError::missing_file("ASSETMAP.xml" + reader.missing_asset_map_note()));
    }
    model.asset_map_entry = std::string(file_name_of(*asset_map_location));
    auto asset_map_observations = document_observations();
    auto asset_map =
        assetmap::read_asset_map(files.at(*asset_map_location), &asset_map_observations);
    if (!asset_map) {
        return std::unexpected(ImfError(ImfError::AssetMapParse{asset_map.error().message(),
                                                                asset_map.error().debug_string()}));
    }
    model.asset_map = std::move(*asset_map);
    file_observations(asset_map_observations, fs::path(*asset_map_location), IssueSeverity::Error,
                      model.parse_issues);
    const fs::path asset_map_file(*asset_map_location);

    const auto assets = distinct_assets(model.asset_map, asset_map_file, model.parse_issues);

    // The one asset path map of the program: the manifest, the digest phase, the MXF checks and
    // the location filling all read it, so an asset's file is the same file everywhere.
    // The chunk each asset's file comes from: the one whose document the digest is of.
    std::unordered_map<types::ImfUuid, std::string_view> file_chunks;
    for (const auto* asset_entry : assets) {
        const auto& asset = *asset_entry;
        std::optional<fs::path> first;
        std::string own_path;
        for (const auto& chunk : asset.chunk_list.chunks) {
            std::optional<fs::path> path;
            if (model.root_path.empty()) {
                if (usable_as_written(chunk.path)) path = fs::path(chunk.path);
            } else {
                path = sanitize_asset_path(model.root_path, chunk.path);
            }
            if (!path) {
                model.parse_issues.push_back(parse_issue(
                    IssueSeverity::Error,
                    diagnostics::code(diagnostics::PelvaneCode::PathTraversal),
                    fmt::format("Asset '{}' chunk path '{}' escapes the package root directory",
                                asset.id, chunk.path)));
                continue;
            }
            if (!first) {
                first = std::move(*path);
                own_path = joined_path(model.root_path, chunk.path);
                file_chunks.emplace(asset.id, chunk.path);
            }
        }
        if (first) model.asset_paths.insert_or_assign(asset.id, std::move(*first));
        if (!own_path.empty() && !model.root_path.empty())
            model.asset_own_paths.insert_or_assign(asset.id, own_path);
    }

    // A document named by more than one chunk or asset is read for each, but its places are one
    // set: they are filed at its first read only.
    std::unordered_set<std::string> observations_filed;
    auto file_observations_once = [&](const bind::Observations& observations,
                                      const std::string& file) {
        if (!observations_filed.insert(file).second) return;
        file_observations(observations, fs::path(file), IssueSeverity::Error, model.parse_issues);
    };

    // Every packing list at its chunk path, whatever its name.
    read_chunk_documents(
        model, folder, assets,
        [](const assetmap::Asset& asset, std::string_view) { return asset.packing_list == true; },
        reader, files);
    for (const auto* asset_entry : assets) {
        const auto& asset = *asset_entry;
        if (asset.packing_list != true) continue;
        for (const auto& chunk : asset.chunk_list.chunks) {
            std::string_view lookup = file_name_of(chunk.path);
            const auto location = document_location(model, folder, chunk.path);
            if (!location) continue;  // refused: the asset paths report it
            auto text = document_at(files, *location);
            if (!text) {
                model.parse_issues.push_back(unreadable_document(
                    fmt::format("PKL '{}' could not be read: {}", lookup, text.error()), asset.id,
                    *location));
                continue;
            }
            auto observations = document_observations();
            auto pkl = assetmap::read_packing_list(**text, &observations);
            if (!pkl) {
                model.parse_issues.push_back(
                    parse_issue(
                        IssueSeverity::Error,
                        diagnostics::code(diagnostics::PelvaneCode::PklParseError),
                        fmt::format("PKL '{}' parse error: {}", lookup, pkl.error().message()))
                        .with_context("asset_uuid", types::to_string(asset.id)));
                continue;
            }
            file_observations_once(observations, *location);
            model.packing_lists[asset.id] = std::move(*pkl);
        }
    }

    std::unordered_set<types::ImfUuid> xml_asset_ids;
    // The algorithms the packing lists name for each asset: SHA-1, SHA-256.
    std::unordered_map<types::ImfUuid, std::pair<bool, bool>> algorithms;
    for (const auto& [id, pkl] : model.packing_lists) {
        for (const auto& asset : pkl.asset_list.assets) {
            if (asset.mime_type.is_xml()) xml_asset_ids.insert(asset.id);
            auto& named = algorithms[asset.id];
            (asset.hash.algorithm == assetmap::HashAlgorithm::Sha256 ? named.second : named.first) =
                true;
        }
    }

    // The XML assets: a chunk path ending in ".xml" in any case (CPLs named *.XML are still
    // compositions), of an asset a packing list declares as XML, or of any asset when none does.
    const auto tried = [&](const assetmap::Asset& asset, std::string_view chunk_path) {
        return asset.packing_list != true && ends_with_xml_any_case(chunk_path) &&
               (xml_asset_ids.empty() || xml_asset_ids.contains(asset.id));
    };
    read_chunk_documents(model, folder, assets, tried, reader, files);
    HandedTexts handed;
    for (const auto* asset_entry : assets) {
        const auto& asset = *asset_entry;
        for (const auto& chunk : asset.chunk_list.chunks) {
            if (!tried(asset, chunk.path)) continue;
            const bool declared = xml_asset_ids.contains(asset.id);
            std::string_view lookup = file_name_of(chunk.path);
            const auto location = document_location(model, folder, chunk.path);
            if (!location) continue;  // refused: the asset paths report it
            if (!handed.contains(*location)) {
                auto entry = document_at(files, *location);
                if (!entry) {
                    // Without a packing list declaring it, a missing file is only a stray chunk;
                    // the file checks report it.
                    if (!declared && entry.error() == kFileNotFound) continue;
                    model.parse_issues.push_back(
                        unreadable_document(fmt::format("XML asset '{}' ({}) could not be read: {}",
                                                        lookup, asset.id, entry.error()),
                                            asset.id, *location));
                    continue;
                }
            }
            const auto shared = hand_over(files, handed, *location);
            const std::string_view text = *shared;
            // The bytes the checks below read, before any decoding, are what the digest speaks
            // of.
            const auto file_chunk = file_chunks.find(asset.id);
            if (const auto named = algorithms.find(asset.id);
                named != algorithms.end() && file_chunk != file_chunks.end() &&
                file_chunk->second == chunk.path && !model.document_digests.contains(asset.id)) {
                model.document_digests.emplace(
                    asset.id, digest_document(text, named->second.first, named->second.second,
                                              files.moved.contains(*location)));
            }
            auto cpl = cpl::parse_cpl(shared);
            if (cpl) {
                model.composition_playlists.insert_or_assign(asset.id, std::move(*cpl));
                continue;
            }
            // A composition's stray text and namespaces are its schema check's to report; the
            // other two kinds have no schema check, so their stray text (and an SCM's members
            // outside its namespace) is reported here, for the kind that was read.
            const std::string& file = *location;
            if (auto observations = document_observations();
                auto opl = assetmap::read_output_profile_list(text, &observations.stray_texts)) {
                file_observations_once(observations, file);
                model.output_profile_lists.insert_or_assign(asset.id, std::move(*opl));
                continue;
            }
            if (auto observations = document_observations();
                auto scm = scm::read_sidecar_composition_map(text, &observations)) {
                file_observations_once(observations, file);
                model.sidecar_composition_maps.insert_or_assign(asset.id, std::move(*scm));
                continue;
            }
            model.parse_issues.push_back(
                parse_issue(
                    unparsed_xml_asset_severity(text, declared, cpl.error()),
                    diagnostics::code(diagnostics::PelvaneCode::XmlAssetParseError),
                    fmt::format("XML asset '{}' ({}) could not be parsed as CPL, OPL, or SCM: {}",
                                lookup, asset.id, cpl.error().message()))
                    .with_context("asset_uuid", types::to_string(asset.id)));
        }
    }
    return model;
}

}  // namespace pelvane::package
