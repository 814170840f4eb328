// The MXF header pass: which assets, and the stages per file or object.
#include "core/mxf/header_pass.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/mxf/header_partition.hpp"
#include "core/mxf/object_byte_source.hpp"
#include "core/mxf/partition_checks.hpp"
#include "core/mxf/recorded_source.hpp"
#include "core/mxf/regxml_checks.hpp"
#include "core/mxf/track_file.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {
namespace {

using diagnostics::Category;
using diagnostics::IssueSeverity;
using diagnostics::St377_1_2011;
using diagnostics::ValidationIssue;

ValidationIssue with_asset(ValidationIssue issue, const types::ImfUuid& asset_id) {
    return std::move(issue).with_context("asset_uuid", types::to_string(asset_id));
}

std::expected<HeaderPartitionInfo, MxfParseError> parse_header(const TrackFile& file) {
    if (!file.source) return std::unexpected(MxfParseError{MxfParseError::Io{file.source.error()}});
    return parse_header_partition(**file.source);
}

// The strict header parse; its messages name the file alone.
void check_header_parse(const TrackFile& file, std::vector<ValidationIssue>& findings) {
    const std::filesystem::path& path = file.path;
    const std::string name = xml::utf8::to_lossy(path.filename().native());
    const auto add = [&](St377_1_2011 code, IssueSeverity severity, Category::Kind category,
                         std::string message) {
        diagnostics::Location location;
        location.file = path;
        findings.push_back(
            ValidationIssue::make(severity, Category{category, {}}, code, std::move(message))
                .with_location(std::move(location)));
    };

    auto info = parse_header(file);
    if (!info) {
        if (std::holds_alternative<MxfParseError::NotMxf>(info.error().value)) {
            add(St377_1_2011::NotMxf, IssueSeverity::Warning, Category::Kind::Asset,
                fmt::format("File '{}' has MXF MIME type but is not a valid MXF file", name));
        } else {
            add(St377_1_2011::ParseError, IssueSeverity::Warning, Category::Kind::Asset,
                fmt::format("Could not parse MXF header of '{}': {}", name,
                            info.error().message()));
        }
        return;
    }
    // format_ul text: "urn:smpte:ul:" is 13 characters, then bytes 12 and 13 of the label
    // stand at 40..41 and 42..43 (after three dots).
    const std::string& pattern = info->operational_pattern;
    const bool op1a = pattern.size() == 48 && pattern.compare(40, 4, "0101") == 0;
    if (!op1a) {
        add(St377_1_2011::OP1a, IssueSeverity::Error, Category::Kind::Encoding,
            fmt::format("MXF track file '{}' has Operational Pattern '{}' but IMF requires OP1a "
                        "(ST 2067-2 §5.1)",
                        name, pattern));
    }
    if (info->essence_containers.empty()) {
        add(St377_1_2011::NoEssenceContainers, IssueSeverity::Warning, Category::Kind::Encoding,
            fmt::format("MXF track file '{}' has no essence containers in its header partition",
                        name));
    }
}

// The three stages over one opening of the file, in stage order, with the asset context.
std::vector<ValidationIssue> track_file_findings(const types::ImfUuid& asset_id,
                                                 const TrackFile& file) {
    // Stage A: partition checks.
    std::vector<ValidationIssue> findings = check_partition(file);
    // Stage B: the RegXML conversion and the descriptor checks on its text.
    for (auto& issue : check_regxml(file)) findings.push_back(std::move(issue));
    // Stage C: the strict header parse.
    check_header_parse(file, findings);
    for (auto& issue : findings) issue = with_asset(std::move(issue), asset_id);
    return findings;
}

// The application/mxf assets of the packing lists that have a path, each once, in packing-list
// order then document order.
std::vector<std::pair<types::ImfUuid, const std::filesystem::path*>> mxf_assets(
    const package::Package& package) {
    std::vector<std::pair<types::ImfUuid, const std::filesystem::path*>> assets;
    // An asset declared more than once has one file: it is read once.
    std::unordered_set<types::ImfUuid> checked;
    for (const auto& [key, pkl] : package.packing_lists) {
        for (const auto& asset : pkl.asset_list.assets) {
            if (!asset.mime_type.is<assetmap::MimeType::ApplicationMxf>()) continue;
            if (!checked.insert(asset.id).second) continue;
            const auto path = package.asset_paths.find(asset.id);
            if (path == package.asset_paths.end()) continue;
            assets.emplace_back(asset.id, &path->second);
        }
    }
    return assets;
}

// Runs work(i) for i in [0, count) on up to `threads` threads, the calling one among them;
// an exception of any run is raised here once every thread has stopped.
template <typename Work>
void run_parallel(std::size_t count, std::size_t threads, Work work) {
    std::atomic<std::size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(failure_mutex);
                if (!failure) failure = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t wanted = std::min(threads, count);
        for (std::size_t i = 1; i < wanted; ++i) {
            try {
                helpers.emplace_back(worker);
            } catch (const std::system_error&) {
                break;  // fewer threads; the calling one still works through the list
            }
        }
        worker();
    }
    if (failure) std::rethrow_exception(failure);
}

// Hundreds of 1 MiB read windows come and go for one large header. Under glibc's sliding
// threshold they come from the reading thread's own arena once the first is freed, and each arena
// keeps a few MiB of them afterwards, which the threads reading at once would hold beside the
// header metadata. A fixed threshold sends every allocation of 128 KiB or more to the system
// and back; the program then keeps it for the rest of the run.
void send_large_allocations_to_the_system() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

// Freed small allocations stay in the arena of the thread that made them while anything made
// after them lives, and each reading thread has its own: after a header of very many sets, each
// would keep what its largest took beside what the others hold. Trimming has its cost, so only
// objects that held much give theirs back.
void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace

std::optional<storage::FileVersion> validate_mxf_file(const types::ImfUuid& asset_id,
                                                      const std::filesystem::path& path,
                                                      diagnostics::ValidationReport& report,
                                                      const storage::PackageFolder& folder,
                                                      storage::RangeDigests* ranges) {
    // Opened below the package's folder, so that the folder's own path counts toward no limit.
    auto opened = folder.open(path.native(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    auto file = opened ? mxf::FileSource::adopt(*opened)
                       : std::expected<mxf::FileSource, mxf::IoError>(
                             std::unexpected(mxf::IoError::from_errno(opened.error())));
    std::optional<RecordedSource> recorded;
    if (file) recorded.emplace(*file);
    const TrackFile track =
        file ? TrackFile{path, &*recorded} : TrackFile{path, std::unexpected(file.error())};
    for (auto& issue : track_file_findings(asset_id, track)) report.add(std::move(issue));
    if (!file) return std::nullopt;
    if (ranges) *ranges = recorded->ranges();
    const auto status = file->status();
    if (!status) return std::nullopt;
    return storage::file_version(*status);
}

storage::HeaderReads validate_mxf_headers(const package::Package& package,
                                          diagnostics::ValidationReport& report,
                                          const std::set<std::string, std::less<>>* reported) {
    storage::HeaderReads reads;
    const storage::PackageFolder folder(package.root_path);
    for (const auto& [asset_id, path] : mxf_assets(package)) {
        const std::string id = types::to_string(asset_id);
        // A file the manifest reported missing, a directory, or one the system cannot even
        // describe is the manifest's: it gets nothing more here. Any other is opened, and one
        // gone since the manifest looked is this pass's to name.
        if (reported && reported->contains(id)) {
            const auto status = folder.stat(path->native());
            if (!status || S_ISDIR(status->st_mode)) continue;
        }
        storage::RangeDigests ranges;
        if (auto version = validate_mxf_file(asset_id, *path, report, folder, &ranges)) {
            reads.versions.emplace(id, *version);
            reads.ranges.emplace(id, std::move(ranges));
        } else {
            reads.unread.insert(id);
        }
    }
    return reads;
}

ObjectFindings mxf_object_findings(const types::ImfUuid& asset_id,
                                   const storage::ObjectSource& objects, const std::string& key,
                                   const std::filesystem::path& location, ObjectWindows windows,
                                   std::optional<std::uint64_t> listed_size,
                                   HeaderSetBudget* budget) {
    const auto unreadable = [&](const std::string& reason) {
        return track_file_findings(asset_id,
                                   TrackFile{location, std::unexpected(mxf::IoError{0, reason})});
    };
    auto object = ObjectByteSource::open(objects, key, windows, listed_size, budget);
    if (!object) return ObjectFindings{unreadable(object.error()), 1};
    RecordedSource recorded(*object);
    auto findings = track_file_findings(asset_id, TrackFile{location, &recorded});
    // A read that failed part way says nothing of the file: the object is what a local file
    // that cannot be opened is.
    if (object->failure()) findings = unreadable(*object->failure());
    if (budget != nullptr && object->held_most() > budget->capacity()) give_back_freed_memory();
    return ObjectFindings{std::move(findings), object->requests(), object->version(),
                          recorded.ranges()};
}

storage::HeaderReads validate_mxf_headers(const package::Package& package,
                                          const storage::ObjectSource& objects,
                                          const std::string& bucket, const std::string& folder_key,
                                          const package::ObjectListing* listing,
                                          diagnostics::ValidationReport& report,
                                          std::uint64_t set_budget) {
    struct Task {
        types::ImfUuid asset_id;
        std::string key;
        std::filesystem::path location;
        std::optional<std::uint64_t> listed_size;
    };
    std::vector<Task> tasks;
    for (const auto& [asset_id, path] : mxf_assets(package)) {
        // A path that leaves the folder, or an object not listed, is the file manifest's to
        // report.
        auto key = storage::object_key_of(folder_key, path->native());
        if (!key) continue;
        std::optional<std::uint64_t> listed_size;
        if (listing) {
            const auto listed = listing->find(*key);
            if (listed == listing->end()) continue;
            listed_size = listed->second;
        }
        std::filesystem::path location("s3://" + bucket + "/" + *key);
        tasks.push_back(Task{asset_id, std::move(*key), std::move(location), listed_size});
    }

    send_large_allocations_to_the_system();
    HeaderSetBudget budget(set_budget);
    std::vector<ObjectFindings> findings(tasks.size());
    run_parallel(tasks.size(), kParallelObjects, [&](std::size_t i) {
        const Task& task = tasks[i];
        findings[i] = mxf_object_findings(task.asset_id, objects, task.key, task.location, {},
                                          task.listed_size, &budget);
    });
    storage::HeaderReads reads;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        for (auto& issue : findings[i].findings) report.add(std::move(issue));
        const std::string id = types::to_string(tasks[i].asset_id);
        if (!findings[i].version) {
            reads.unread.insert(id);
            continue;
        }
        reads.versions.emplace(id, *findings[i].version);
        reads.ranges.emplace(id, std::move(findings[i].ranges));
    }
    return reads;
}

}  // namespace pelvane::mxf_checks
