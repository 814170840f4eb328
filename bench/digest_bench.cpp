// Digest phase throughput over generated files (16 x 64 MiB and 2,000 x 64 KiB), SHA-1 and
// SHA-256, at 1, 4 and 8 files at a time, with the phase's peak resident memory; and the same
// with the ranges a header read took hashed again.
// PELVANE_DIGEST_BENCH_DIR names a directory of files made by bench/digest_vs_openssl.sh
// instead of generating them; the script compares these figures with `openssl dgst`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/sample_package.hpp"
#include "core/storage/range_digest.hpp"
#include "core/validation/digest_phase.hpp"
#include "core/validation/read_ahead.hpp"

namespace {

using pelvane::bench::status_kb;

namespace fs = std::filesystem;
using pelvane::validation::DigestAlgorithm;
using pelvane::validation::DigestPhaseInput;
using pelvane::validation::HashProgressTracker;
using pelvane::validation::PklAssetEntry;
using pelvane::validation::ReadRing;

struct FileSet {
    const char* name;
    std::size_t count;
    std::size_t size;
};

constexpr FileSet kSets[] = {{"large", 16, 64u << 20}, {"small", 2000, 64u << 10}};

std::vector<std::uint8_t> digest_of(const fs::path& path, DigestAlgorithm algorithm) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, algorithm == DigestAlgorithm::Sha256 ? EVP_sha256() : EVP_sha1(),
                      nullptr);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, out.data(), &n);
    EVP_MD_CTX_free(ctx);
    out.resize(n);
    return out;
}

// The files of every set, written once per process (or taken from the script's directory)
// and removed at exit when generated here.
class Corpus {
  public:
    static Corpus& get() {
        static Corpus corpus;
        return corpus;
    }

    const DigestPhaseInput& input(std::size_t set, DigestAlgorithm algorithm) {
        const auto key = std::pair{set, algorithm};
        auto found = inputs_.find(key);
        if (found != inputs_.end()) return found->second;
        DigestPhaseInput input;
        for (std::size_t i = 0; i < kSets[set].count; ++i) {
            const fs::path path = file(set, i);
            const std::string id = std::string(kSets[set].name) + std::to_string(i);
            input.paths[id] = path;
            input.assets.push_back(PklAssetEntry{id, std::nullopt, kSets[set].size, algorithm,
                                                 digest_of(path, algorithm)});
        }
        return inputs_.emplace(key, std::move(input)).first->second;
    }

    ~Corpus() {
        if (owned_) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

  private:
    Corpus() {
        if (const char* dir = std::getenv("PELVANE_DIGEST_BENCH_DIR")) {
            root_ = dir;
            return;
        }
        root_ = fs::temp_directory_path() / ("pelvane-digest-bench-" + std::to_string(::getpid()));
        owned_ = true;
        std::mt19937_64 random(20240119);
        std::vector<std::uint64_t> block((1u << 20) / sizeof(std::uint64_t));
        for (std::size_t set = 0; set < std::size(kSets); ++set) {
            fs::create_directories(root_ / kSets[set].name);
            for (std::size_t i = 0; i < kSets[set].count; ++i) {
                std::ofstream out(file(set, i), std::ios::binary);
                for (std::size_t done = 0; done < kSets[set].size;) {
                    for (auto& word : block) word = random();
                    const std::size_t n = std::min(kSets[set].size - done, block.size() * 8);
                    out.write(reinterpret_cast<const char*>(block.data()),
                              static_cast<std::streamsize>(n));
                    done += n;
                }
            }
        }
    }

    fs::path file(std::size_t set, std::size_t i) const {
        return root_ / kSets[set].name / (std::to_string(i) + ".mxf");
    }

    fs::path root_;
    bool owned_ = false;
    std::map<std::pair<std::size_t, DigestAlgorithm>, DigestPhaseInput> inputs_;
};

// Peak resident memory of one phase run above the resident size before it, in kB. The run
// happens in a child process that first returns freed memory to the system (so reused memory
// cannot hide the run's own) and resets the kernel's peak (clear_refs "5").
long phase_peak_kb(const DigestPhaseInput& input, std::uint64_t concurrency) {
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
        const long before = status_kb("VmRSS");
        {
            HashProgressTracker tracker;
            (void)pelvane::validation::validate_file_hashes_parallel(input, tracker, concurrency);
        }
        const long peak = status_kb("VmHWM") - before;
        (void)!::write(pipe_fds[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    long peak = -1;
    if (::read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return peak;
}

void BM_DigestPhase(benchmark::State& state) {
    const auto set = static_cast<std::size_t>(state.range(0));
    const auto algorithm = state.range(1) == 256 ? DigestAlgorithm::Sha256 : DigestAlgorithm::Sha1;
    const auto concurrency = static_cast<std::uint64_t>(state.range(2));
    const DigestPhaseInput& input = Corpus::get().input(set, algorithm);

    static std::map<std::tuple<std::size_t, DigestAlgorithm, std::uint64_t>, long> peaks;
    const auto key = std::tuple{set, algorithm, concurrency};
    if (!peaks.contains(key)) peaks[key] = phase_peak_kb(input, concurrency);

    std::size_t failures = 0;
    for (auto _ : state) {
        HashProgressTracker tracker;
        const auto result =
            pelvane::validation::validate_file_hashes_parallel(input, tracker, concurrency);
        failures += result.errors.size();
    }
    if (failures != 0) state.SkipWithError("digest failures in the generated files");
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kSets[set].count * kSets[set].size));
    state.counters["peak_MiB"] = static_cast<double>(peaks[key]) / 1024.0;
    // One read-ahead ring per file hashed at once, and room for the rest of the process.
    state.counters["budget_MiB"] =
        static_cast<double>(concurrency * ReadRing::kSlots * ReadRing::kSlotSize >> 20) + 16.0;
    state.SetLabel(std::string(kSets[set].name) + (state.range(1) == 256 ? "/sha256" : "/sha1"));
}

BENCHMARK(BM_DigestPhase)
    ->ArgNames({"set", "sha", "concurrency"})
    ->ArgsProduct({{0, 1}, {1, 256}, {1, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The same phase over track files whose header checks read their start (at most 1 MiB, a
// sixteenth of a small file) and their end (at most 64 KiB): the digest hashes those ranges
// again as it passes them, at the cost of their SHA-256 beside BM_DigestPhase of the same
// arguments and no more.
void BM_DigestPhaseHeaderRanges(benchmark::State& state) {
    const auto set = static_cast<std::size_t>(state.range(0));
    const auto concurrency = static_cast<std::uint64_t>(state.range(1));
    static std::map<std::size_t, DigestPhaseInput> inputs;
    if (!inputs.contains(set)) {
        DigestPhaseInput input = Corpus::get().input(set, DigestAlgorithm::Sha1);
        const std::size_t size = kSets[set].size;
        // As a header partition and a footer are to the essence between them.
        const std::size_t head = std::min<std::size_t>(size / 16, 1u << 20);
        const std::size_t tail = std::min<std::size_t>(size / 64, 64u << 10);
        std::string bytes(size, '\0');
        for (const auto& asset : input.assets) {
            std::ifstream(input.paths.at(asset.asset_id), std::ios::binary)
                .read(bytes.data(), static_cast<std::streamsize>(size));
            pelvane::storage::RangeRecorder recorder;
            recorder.add(0, bytes.data(), head);
            recorder.add(size - tail, bytes.data() + size - tail, tail);
            input.header_ranges[asset.asset_id] = recorder.finish();
        }
        inputs.emplace(set, std::move(input));
    }
    const DigestPhaseInput& input = inputs.at(set);
    std::size_t failures = 0;
    for (auto _ : state) {
        HashProgressTracker tracker;
        failures += pelvane::validation::validate_file_hashes_parallel(input, tracker, concurrency)
                        .errors.size();
    }
    if (failures != 0) state.SkipWithError("digest failures in the generated files");
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * kSets[set].count * kSets[set].size));
    state.SetLabel(std::string(kSets[set].name) + "/sha1");
}

BENCHMARK(BM_DigestPhaseHeaderRanges)
    ->ArgNames({"set", "concurrency"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Every file of the directory PELVANE_DIGEST_FILES_DIR (bench/digest_figures.sh makes it), hashed
// at once with one permit per file: the phase alone, without the rest of a validation run.
void BM_DigestFiles(benchmark::State& state) {
    const char* dir = std::getenv("PELVANE_DIGEST_FILES_DIR");
    if (dir == nullptr) {
        state.SkipWithError("PELVANE_DIGEST_FILES_DIR names no directory of files");
        return;
    }
    const auto algorithm = state.range(0) == 256 ? DigestAlgorithm::Sha256 : DigestAlgorithm::Sha1;
    DigestPhaseInput input;
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string id = entry.path().filename().string();
        input.paths[id] = entry.path();
        input.assets.push_back(PklAssetEntry{id, std::nullopt, entry.file_size(), algorithm,
                                             digest_of(entry.path(), algorithm)});
        bytes += entry.file_size();
    }
    std::size_t failures = 0;
    for (auto _ : state) {
        HashProgressTracker tracker;
        failures +=
            pelvane::validation::validate_file_hashes_parallel(input, tracker, input.assets.size())
                .errors.size();
    }
    if (failures != 0) state.SkipWithError("digest failures in the files");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_DigestFiles)
    ->ArgNames({"sha"})
    ->Arg(1)
    ->Arg(256)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
