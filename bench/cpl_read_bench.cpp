// The CPL read path end to end: parse_cpl on a long composition against libxml2's parse alone of
// the same text, the package load of 500 mid-sized CPLs, and the kernel's peak memory of the
// `pelvane cpl` command on each, measured in a child process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/sample_package.hpp"
#include "core/cpl/reader.hpp"
#include "core/package/input.hpp"
#include "core/package/package.hpp"
#include "xml/parser.hpp"

namespace {

using pelvane::bench::read_file;
using pelvane::bench::status_kb;

namespace fs = std::filesystem;

// A real plugfest CPL: its one segment is repeated to make a long-form composition.
constexpr const char* kPlugfestCpl =
    "core/cpl/testdata/photon/TestIMP/Netflix_Sony_Plugfest_2015/"
    "CPL_BLACKL_202_HD_REC709_178_LAS_2016_8fad47bb-ab01-4f0d-a08c-d1e6c6cb62b4_corrected.xml";

// The CPL with its segment written `copies` times in place of the one.
std::string repeat_segment(const std::string& cpl, std::size_t copies) {
    // The cut is made on whole lines. open is the start of the line that holds the first
    // <Segment>, and close is just past the newline ending the line of the first </Segment>, so
    // each copy keeps its indentation. For a 10,000-byte CPL with a 2,000-byte segment and 3
    // copies, the reserve is 10,000 + 2,000 × 2 = 14,000. That is exactly the result's length,
    // because the original segment is dropped and three copies are written in its place.
    const std::size_t open = cpl.rfind('\n', cpl.find("<Segment>")) + 1;
    const std::size_t close = cpl.find('\n', cpl.find("</Segment>")) + 1;
    const std::string_view segment(cpl.data() + open, close - open);
    std::string out;
    out.reserve(cpl.size() + segment.size() * (copies - 1));
    out.append(cpl, 0, open);
    for (std::size_t i = 0; i < copies; ++i) out.append(segment);
    out.append(cpl, close);
    return out;
}

// The text is read once, on the first call, from the source tree named by PELVANE_SOURCE_DIR, and
// every later call returns that same string.
const std::string& plugfest_cpl() {
    static const std::string text = read_file(fs::path(PELVANE_SOURCE_DIR) / kPlugfestCpl);
    return text;
}

// Built once from 3000 copies of the plugfest segment. BM_TreeSizeLongCpl passes the shared
// pointer itself to Parser::parse, while the other users dereference it.
const std::shared_ptr<const std::string>& long_cpl() {
    static const auto text =
        std::make_shared<const std::string>(repeat_segment(plugfest_cpl(), 3000));
    return text;
}

// A temporary directory removed at exit.
class ScratchDir {
  public:
    ScratchDir() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string.
        // Without a directory nothing here can be measured, so a failure aborts.
        std::string pattern = (fs::temp_directory_path() / "pelvane-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor, and
        // the error is then ignored.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The first group is n in eight hex digits, so each n gives a distinct id. The last group is n ×
// 7919 in twelve digits, wrapping as unsigned arithmetic. For n = 2 the result is
// 00000002-5a1e-4c3b-9d2e-000000003dde, and its 36 characters plus the terminator fit the 40-byte
// buffer.
std::string uuid_of(unsigned n) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-5a1e-4c3b-9d2e-%012x", n, n * 7919u);
    return id;
}

// A package of `count` CPLs of about `bytes` each (the plugfest CPL grown by whole segments,
// each with its own Id), its packing list and asset map.
void write_package(const fs::path& dir, unsigned count, std::size_t bytes) {
    const std::string& base = plugfest_cpl();
    // Finds the fewest whole segments whose text reaches bytes, starting from the original single
    // segment.
    std::size_t copies = 1;
    while (repeat_segment(base, copies).size() < bytes) ++copies;
    const std::string grown = repeat_segment(base, copies);
    // This points just past the 13 characters of the first <Id>urn:uuid: in the text. Replacing
    // id.size() characters there overwrites that 36-character UUID in place, so every CPL keeps
    // the grown length.
    const std::size_t id_at = grown.find("<Id>urn:uuid:") + 13;
    // The packing list comes first in the asset map. Each CPL's entry is appended in the loop
    // below, and the closing tags are added only after the loop.
    std::string asset_map =
        "<?xml version=\"1.0\"?>\n<AssetMap "
        "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">\n"
        "  <Id>urn:uuid:7353868a-57c6-49d3-8a2d-32827d21b364</Id>\n  <VolumeCount>1</VolumeCount>\n"
        "  <IssueDate>2024-01-19T15:48:42Z</IssueDate>\n  <AssetList>\n"
        "    <Asset><Id>urn:uuid:15e778c6-e524-4425-bc55-55ca602d84f9</Id>"
        "<PackingList>true</PackingList><ChunkList><Chunk><Path>PKL.xml</Path></Chunk></ChunkList>"
        "</Asset>\n";
    std::string pkl =
        "<PackingList xmlns=\"http://www.smpte-ra.org/schemas/2067-2/2016/PKL\">"
        "<Id>urn:uuid:15e778c6-e524-4425-bc55-55ca602d84f9</Id>"
        "<IssueDate>2024-01-19T15:48:42Z</IssueDate><AssetList>";
    for (unsigned i = 0; i < count; ++i) {
        const std::string id = uuid_of(i);
        std::string cpl = grown;
        cpl.replace(id_at, id.size(), id);
        const std::string name = "CPL_" + id + ".xml";
        write_file(dir / name, cpl);
        asset_map += "    <Asset><Id>urn:uuid:" + id + "</Id><ChunkList><Chunk><Path>" + name +
                     "</Path></Chunk></ChunkList></Asset>\n";
        // Size is the length of the file just written, so it matches what the loader finds on
        // disk.
        pkl += "<Asset><Id>urn:uuid:" + id +
               "</Id><Hash>KSNcbiv9rkn+Rrwfh9o/fFGX+h0=</Hash><Size>" + std::to_string(cpl.size()) +
               "</Size><Type>text/xml</Type></Asset>";
    }
    write_file(dir / "ASSETMAP.xml", asset_map + "  </AssetList>\n</AssetMap>\n");
    write_file(dir / "PKL.xml", pkl + "</AssetList></PackingList>");
}

const fs::path& long_cpl_file() {
    // dir is constructed before path, so it is destroyed after it. The long text is written to
    // disk only once, on the first call.
    static const ScratchDir dir;
    static const fs::path path = [] {
        fs::path p = dir.path() / "CPL_long.xml";
        write_file(p, *long_cpl());
        return p;
    }();
    return path;
}

const fs::path& package_dir() {
    static const ScratchDir dir;
    // The comma expression runs write_package once, on the first call, as the initializer of a
    // static: 500 CPLs of at least 60 KiB each.
    static const bool written = (write_package(dir.path(), 500, 60 * 1024), true);
    (void)written;
    return dir.path();
}

std::uintmax_t package_bytes() {
    // Sums every file in the directory, including the asset map and the packing list, so the
    // throughput counts every byte that is read.
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(package_dir())) total += entry.file_size();
    return total;
}

// Peak resident memory, in bytes, that `run` adds, measured in a forked child that first returns
// freed memory to the system and resets the kernel's peak (clear_refs "5"); -1 on failure.
template <class Run>
std::int64_t peak_in_child(Run run) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::malloc_trim(0);
        if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
            (void)!::write(fd, "5", 1);
            ::close(fd);
        }
        // The peak is VmHWM after the run minus VmRSS before it, both in kB, so memory the child
        // already held resident is subtracted.
        const long before = status_kb("VmRSS");
        const bool ok = run();
        // A failed run sends -1. The child then leaves by _exit, so static destructors do not run,
        // and the inherited ScratchDirs cannot delete the parent's files.
        const long peak = ok ? status_kb("VmHWM") - before : -1;
        (void)!::write(pipe_fds[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent closed its write end above, so a child that dies before writing makes read come
    // back short, and the result is -1.
    long peak = -1;
    if (::read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return peak < 0 ? -1 : static_cast<std::int64_t>(peak) * 1024;
}

// Peak resident memory, in bytes, of the whole `pelvane cpl <path>` command, as /usr/bin/time
// reports its child (a child of this large process would inherit its peak); -1 without it.
std::int64_t peak_of_cpl_command(const fs::path& path) {
    // /usr/bin/time writes its %M figure, the maximum resident size in kilobytes, to a file in
    // this scratch directory. The directory is removed on return.
    const ScratchDir dir;
    const std::string report = (dir.path() / "peak").string();
    std::string time_exe = "/usr/bin/time";
    std::string format = "-f", spec = "%M", output = "-o";
    std::string exe = PELVANE_EXECUTABLE;
    std::string command = "cpl";
    std::string argument = path.string();
    // argv needs mutable char pointers, so each argument lives in a local string that outlasts the
    // spawn.
    char* argv[] = {time_exe.data(),
                    format.data(),
                    spec.data(),
                    output.data(),
                    const_cast<char*>(report.c_str()),
                    exe.data(),
                    command.data(),
                    argument.data(),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The command's standard output is discarded, so the file of the report holds the only output
    // that is read back.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, time_exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // time exits with the command's own status. A failing command therefore gives -1, just like a
    // failed spawn or an abnormal exit.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::ifstream in(report);
    long kb = -1;
    if (!(in >> kb)) return -1;
    return static_cast<std::int64_t>(kb) * 1024;
}

void BM_ParseCpl(benchmark::State& state) {
    // Each iteration parses the whole long text, and a failure marks the run as skipped.
    // Throughput is iterations × text size.
    const std::string& text = *long_cpl();
    for (auto _ : state) {
        auto cpl = pelvane::cpl::parse_cpl(text);
        if (!cpl) state.SkipWithError(cpl.error().message().c_str());
        benchmark::DoNotOptimize(cpl);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

// Bytes of the finished tree in use (records, attribute and declaration lists, rebuilt texts
// excluded), against the text's size; parsed as the CPL reader parses.
void BM_TreeSizeLongCpl(benchmark::State& state) {
    const auto& text = long_cpl();
    pelvane::xml::ParserOptions options;
    options.namespace_processing = false;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto doc = pelvane::xml::Parser::parse(options, text);
        if (!doc) {
            state.SkipWithError(doc.error().debug_string().c_str());
            break;
        }
        std::size_t elements = 0, attributes = 0, declarations = 0;
        // Every node id is visited, but element() gives a record only for element nodes. Only
        // those records carry attribute and namespace declaration lists.
        for (pelvane::xml::NodeId id = 0; id < doc->size(); ++id) {
            if (const auto* e = doc->element(id)) {
                ++elements;
                attributes += e->attributes.size();
                declarations += e->namespace_declarations.size();
            }
        }
        // This is a sum of fixed record sizes, not a heap measurement, so allocator overhead and
        // the texts the records point to are left out. Each iteration overwrites bytes, so the
        // figure reported is the one from the last parse.
        bytes = doc->size() * sizeof(pelvane::xml::Node) +
                elements * sizeof(pelvane::xml::Element) +
                attributes * sizeof(pelvane::xml::Attribute) +
                declarations * sizeof(pelvane::xml::NamespaceDeclaration);
        benchmark::DoNotOptimize(doc);
    }
    state.counters["tree_MB"] = static_cast<double>(bytes) / 1e6;
    // Tree bytes per text byte: for example, a 30 MB tree over 10 MB of text gives 3.0.
    state.counters["tree_per_text"] =
        static_cast<double>(bytes) / static_cast<double>(text->size());
}

void BM_Libxml2ParseLongCpl(benchmark::State& state) {
    const std::string& text = *long_cpl();
    for (auto _ : state) {
        // XML_PARSE_HUGE lifts libxml2's default limits on text size, and XML_PARSE_NONET forbids
        // network access. The cast to int means the text must stay below INT_MAX bytes.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "cpl.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("libxml2 failed");
        benchmark::DoNotOptimize(doc);
        // The document is freed inside the loop, so freeing is timed together with the parse.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LoadPackage500Cpls(benchmark::State& state) {
    const fs::path& dir = package_dir();
    for (auto _ : state) {
        // Both the directory read and the parse are timed. package_bytes walks the directory
        // again, but only after the loop.
        auto files = pelvane::package::read_package_input(dir.string());
        if (!files) {
            state.SkipWithError("package unreadable");
            break;
        }
        auto package = pelvane::package::parse_package(*files);
        // A parse that succeeds without all 500 CPLs counts as a failure.
        if (!package || package->composition_playlists.size() != 500)
            state.SkipWithError("package did not load its 500 CPLs");
        benchmark::DoNotOptimize(package);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_bytes()));
}

// Peaks against the size of what is read: the read path in a child, then the whole command.
template <class Run>
void report_peaks(benchmark::State& state, const fs::path& path, std::uintmax_t bytes, Run run) {
    std::int64_t read_path = -1, command = -1;
    for (auto _ : state) {
        read_path = peak_in_child(run);
        command = peak_of_cpl_command(path);
    }
    // A missing read-path peak skips the benchmark. A missing command peak, for instance from a
    // failed command, only leaves out the two cmd counters.
    if (read_path < 0) state.SkipWithError("the read path failed");
    const auto input = static_cast<double>(bytes);
    state.counters["input_MB"] = input / 1e6;
    state.counters["read_peak_MB"] = static_cast<double>(read_path) / 1e6;
    // Ratio of peak to input: a 50 MB peak over 10 MB read gives 5.0.
    state.counters["read_peak_per_input"] = static_cast<double>(read_path) / input;
    if (command >= 0) {
        state.counters["cmd_peak_MB"] = static_cast<double>(command) / 1e6;
        state.counters["cmd_peak_per_input"] = static_cast<double>(command) / input;
    }
}

// The file read whole and parsed, as the `cpl` command reads one CPL.
void BM_PeakLongCpl(benchmark::State& state) {
    const fs::path& path = long_cpl_file();
    // read_file and parse_cpl both run inside the child after VmRSS is taken, so both the whole
    // text and the tree count toward the peak.
    report_peaks(state, path, fs::file_size(path), [&] {
        auto cpl = pelvane::cpl::parse_cpl(std::make_shared<const std::string>(read_file(path)));
        return cpl.has_value();
    });
}

void BM_PeakPackage500Cpls(benchmark::State& state) {
    const fs::path& dir = package_dir();
    // Returns true only when the package loads with all 500 CPLs, so a partial load reports no
    // peak.
    report_peaks(state, dir, package_bytes(), [&] {
        auto files = pelvane::package::read_package_input(dir.string());
        if (!files) return false;
        auto package = pelvane::package::parse_package(*files);
        return package.has_value() && package->composition_playlists.size() == 500;
    });
}

}  // namespace

BENCHMARK(BM_ParseCpl)->Unit(benchmark::kMillisecond);
// The tree size is a byte count rather than a time, so one parse gives it.
BENCHMARK(BM_TreeSizeLongCpl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2ParseLongCpl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPackage500Cpls)->Unit(benchmark::kMillisecond);
// Each iteration forks a child and spawns the command, so each peak benchmark runs just once.
BENCHMARK(BM_PeakLongCpl)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakPackage500Cpls)->Iterations(1)->Unit(benchmark::kMillisecond);
