// The scan of the package directory for files the asset map does not list.
#include "core/validation/unlisted_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/diagnostics/json.hpp"
#include "core/storage/package_folder.hpp"

namespace pelvane::validation {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::PelvaneCode;
using diagnostics::ValidationIssue;

constexpr std::string_view kAlwaysKnown[] = {"ASSETMAP", "VOLINDEX"};

// The last component of a "/"-separated chunk path: trailing separators and "." ignored; none
// when the path ends in "..".
std::optional<std::string_view> last_component(std::string_view path) {
    while (!path.empty()) {
        const auto slash = path.rfind('/');
        const auto component = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (component == "..") return std::nullopt;
        if (!component.empty() && component != ".") return component;
        if (slash == std::string_view::npos) break;
        path = path.substr(0, slash);
    }
    return std::nullopt;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// The system's text for the error, as the file manifest's findings give it.
std::string os_error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

bool names_a_directory(const storage::PackageFolder& folder, const std::filesystem::path& path) {
    // Metadata that cannot be read counts as a file's.
    const auto info = folder.stat(path.native());
    return info && S_ISDIR(info->st_mode);
}

// The names an entry of the package's folder may have without being unlisted.
class KnownNames {
  public:
    KnownNames(const assetmap::AssetMap& asset_map, const ReadEntries& read)
        : names_(std::begin(kAlwaysKnown), std::end(kAlwaysKnown)) {
        // An asset map or volume index is known by the one name read, else by its name in any
        // case.
        for (const auto& [name, entry] :
             {std::pair<std::string_view, const std::string&>{"ASSETMAP.xml", read.asset_map},
              {"VOLINDEX.xml", read.volume_index}}) {
            if (entry.empty()) {
                names_.emplace_back(name);
            } else {
                documents_.push_back({name, entry});
            }
        }
        for (const auto& asset : asset_map.asset_list.assets) {
            for (const auto& chunk : asset.chunk_list.chunks) {
                if (auto name = last_component(chunk.path)) {
                    names_.push_back(diagnostics::to_utf8_lossy(*name));
                }
            }
        }
    }

    // The Warning for a file or object named `name` that none of the names matches.
    void check(std::string_view name, diagnostics::ValidationReport& report) const {
        const std::string text = diagnostics::to_utf8_lossy(name);
        bool listed = false;
        bool other_document = false;
        for (const auto& [document, entry] : documents_) {
            if (name == entry)
                listed = true;
            else if (equal_ignoring_ascii_case(text, document))
                other_document = true;
        }
        if (!listed && !other_document) {
            listed = std::ranges::any_of(
                names_, [&](const std::string& k) { return equal_ignoring_ascii_case(text, k); });
        }
        if (listed) return;
        report.add(ValidationIssue::make(
            IssueSeverity::Warning, Category::Structure, PelvaneCode::UnlistedEssence,
            fmt::format("File '{}' is present in the package directory but not listed in the "
                        "AssetMap",
                        text)));
    }

  private:
    std::vector<std::string> names_;
    // The documents read: each one's name, and the entry read under it.
    std::vector<std::pair<std::string_view, std::string>> documents_;
};

}  // namespace

void report_unlisted_files(const std::filesystem::path& root, const assetmap::AssetMap& asset_map,
                           diagnostics::ValidationReport& report, const ReadEntries& read) {
    const KnownNames known(asset_map, read);

    // Listed and looked into from the folder's descriptor: its own path counts toward no limit.
    const storage::PackageFolder folder(root);
    const auto listed = folder.open(root.native(), O_RDONLY | O_DIRECTORY);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(listed ? ::fdopendir(*listed) : nullptr, ::closedir);
    if (!dir) {
        const int error = listed ? errno : listed.error();
        if (listed) ::close(*listed);
        report.add(ValidationIssue::make(
            IssueSeverity::Info, Category::Structure, PelvaneCode::ReadDirError,
            fmt::format("Could not scan package directory for unlisted files: {}",
                        os_error_text(error))));
        return;
    }
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            // The stream cannot go on after a failed read; what was listed is still scanned.
            if (const int error = errno; error != 0) {
                report.add(ValidationIssue::make(
                    IssueSeverity::Info, Category::Structure, PelvaneCode::DirEntryError,
                    fmt::format("Could not read directory entry: {}", os_error_text(error))));
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    dir.reset();
    std::ranges::sort(names);

    for (const auto& name : names) {
        if (names_a_directory(folder, root / name)) continue;
        known.check(name, report);
    }
}

void report_unlisted_objects(const package::S3Objects& objects, const assetmap::AssetMap& asset_map,
                             diagnostics::ValidationReport& report, const ReadEntries& read) {
    const KnownNames known(asset_map, read);
    // The folder's keys are one run of the key-ordered listing, their names in bytewise order.
    const std::string folder = objects.key_in_folder("");
    for (auto at = objects.listing.lower_bound(folder);
         at != objects.listing.end() && at->first.starts_with(folder); ++at) {
        if (const auto name = objects.folder_entry(at->first)) known.check(*name, report);
    }
}

}  // namespace pelvane::validation
