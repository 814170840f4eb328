// MXF header pass per track file: over the real track files of the test data, and over sparse
// files of 16 MiB to 4 GiB behind a real header, whose time per file must not grow with size.
// Also the header metadata reader alone on the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/mxf/header_pass.hpp"
#include "mxf/header_metadata.hpp"

namespace {

namespace fs = std::filesystem;

// One fixed asset id is passed for every file; the parse result is dereferenced, so the literal
// must parse during static initialization.
const pelvane::types::ImfUuid kAssetId =
    *pelvane::types::ImfUuid::parse("00000000-0000-4000-8000-000000000001");

fs::path testdata() {
    return fs::path(PELVANE_SOURCE_DIR) / "core/mxf/testdata";
}

// Collects every .mxf and .mxf.hdr file at any depth under the test data, in directory iteration
// order, and is called outside each timed loop.
std::vector<fs::path> real_track_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testdata())) {
        const auto name = entry.path().filename().string();
        if (name.ends_with(".mxf") || name.ends_with(".mxf.hdr")) files.push_back(entry.path());
    }
    return files;
}

// A real header partition at the front of a sparse file of `size` bytes, removed at exit.
fs::path sparse_file(std::uint64_t size) {
    // made lists each created file; cleanup, constructed after it, is destroyed before it at exit
    // and so can still read it to remove every file.
    static std::vector<fs::path> made;
    struct Cleanup {
        ~Cleanup() {
            for (const auto& path : made) fs::remove(path);
        }
    } static cleanup;
    // The process id and size in the name keep parallel runs and different sizes apart; the same
    // size within one process reuses and overwrites the same file.
    const fs::path path =
        fs::temp_directory_path() /
        ("pelvane-mxf-bench-" + std::to_string(::getpid()) + "-" + std::to_string(size) + ".mxf");
    fs::copy_file(testdata() / "photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr", path,
                  fs::copy_options::overwrite_existing);
    // Grows the header copy to the full size, with the added tail reading as zeros and the header
    // staying at the front.
    fs::resize_file(path, size);
    made.push_back(path);
    return path;
}

void BM_MxfHeaderPass_RealFiles(benchmark::State& state) {
    const auto files = real_track_files();
    std::size_t findings = 0;
    for (auto _ : state) {
        for (const auto& file : files) {
            auto report = pelvane::diagnostics::ValidationReport::make();
            pelvane::mxf_checks::validate_mxf_file(kAssetId, file, report);
            // Summing the info findings keeps each pass's result in use.
            findings += report.info.size();
        }
    }
    benchmark::DoNotOptimize(findings);
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_MxfHeaderPass_RealFiles)->Unit(benchmark::kMicrosecond);

void BM_MxfHeaderPass_Sparse(benchmark::State& state) {
    // The argument is in MiB, and widening it before the shift matters: 4096 << 20 is
    // 4,294,967,296, which is beyond a 32-bit int.
    const auto path = sparse_file(static_cast<std::uint64_t>(state.range(0)) << 20);
    for (auto _ : state) {
        auto report = pelvane::diagnostics::ValidationReport::make();
        pelvane::mxf_checks::validate_mxf_file(kAssetId, path, report);
        benchmark::DoNotOptimize(report);
    }
    state.SetLabel(std::to_string(state.range(0)) + " MiB");
}
// The sizes are 16 MiB, 1 GiB and 4 GiB; equal times across them mean the pass does not scale with
// file size.
BENCHMARK(BM_MxfHeaderPass_Sparse)->Arg(16)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderMetadata_RealFiles(benchmark::State& state) {
    const auto files = real_track_files();
    std::size_t sets = 0;
    for (auto _ : state) {
        for (const auto& file : files) {
            // Only successful reads add their set counts; a file that fails to read adds nothing.
            if (auto metadata = pelvane::mxf::read_header_metadata(file))
                sets += metadata->sets.size();
        }
    }
    benchmark::DoNotOptimize(sets);
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_ReadHeaderMetadata_RealFiles)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderMetadata_Sparse(benchmark::State& state) {
    const auto path = sparse_file(static_cast<std::uint64_t>(state.range(0)) << 20);
    for (auto _ : state) {
        auto metadata = pelvane::mxf::read_header_metadata(path);
        benchmark::DoNotOptimize(metadata);
    }
    state.SetLabel(std::to_string(state.range(0)) + " MiB");
}
BENCHMARK(BM_ReadHeaderMetadata_Sparse)->Arg(16)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
