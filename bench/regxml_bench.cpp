// RegXML: the register import (once per process in the program) and the conversion of each real
// header-metadata excerpt under mxf/testdata/regxml (reading the sets and writing the fragment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mxf/mxf_fragment.hpp"

namespace {

namespace fs = std::filesystem;

void BM_RegisterImport(benchmark::State& state) {
    for (auto _ : state) {
        // The whole import runs in each iteration, so each iteration times one full import; a
        // failure marks the benchmark skipped with the error text.
        auto dict = pelvane::mxf::import_registers();
        if (!dict) state.SkipWithError(dict.error().message().c_str());
        benchmark::DoNotOptimize(dict);
    }
}
BENCHMARK(BM_RegisterImport)->Unit(benchmark::kMillisecond);

void BM_RegXmlConvert(benchmark::State& state, const fs::path& path) {
    // The dictionary is fetched once, before the timed loop, so each iteration times only reading
    // the sets and writing the fragment.
    const pelvane::mxf::MetaDictionary* dict = pelvane::mxf::metadictionary();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto metadata = pelvane::mxf::read_header_metadata(path);
        if (!metadata) {
            state.SkipWithError(metadata.error().message().c_str());
            break;
        }
        auto text = pelvane::mxf::write_fragment(*metadata, *dict, {});
        if (!text) {
            state.SkipWithError(text.error().message().c_str());
            break;
        }
        bytes = text->size();
    }
    // This is the size of the last fragment written, or zero if the first iteration failed.
    state.counters["fragment_bytes"] = static_cast<double>(bytes);
}

// Runs at static initialization, before main, registering one benchmark per .hdr file sorted by
// path; the name uses the relative path, e.g. photon/a.mxf.hdr gives
// BM_RegXmlConvert/photon/a.mxf.hdr, and f is captured by value.
const bool registered = [] {
    const fs::path root = fs::path(PELVANE_SOURCE_DIR) / "mxf/testdata/regxml";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.path().extension() == ".hdr") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        benchmark::RegisterBenchmark(
            ("BM_RegXmlConvert/" + f.lexically_relative(root).string()).c_str(),
            [f](benchmark::State& s) { BM_RegXmlConvert(s, f); })
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
