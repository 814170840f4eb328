// Repeated input: the bundled sample package with one asset written 100,000 times, in its
// packing list or in its asset map (there also with stray text in each copy), loaded and put
// through the structure pass (track files read, digests not computed). The work must grow with the
// input, not with its square.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/sample_package.hpp"
#include "core/constraints/cpl_validator_config.hpp"
#include "core/package/input.hpp"
#include "core/package/package.hpp"
#include "core/validation/structure_pass.hpp"

namespace {

namespace fs = std::filesystem;
using pelvane::bench::read_file;
using pelvane::bench::SamplePackage;
using pelvane::bench::write_file;

constexpr std::size_t kCopies = 100'000;

// The file's first <Asset> element written `copies` times in its place.
void repeat_first_asset(const fs::path& file, std::size_t copies) {
    std::string text = read_file(file);
    const auto start = text.find("    <Asset>");
    const auto end = text.find("</Asset>\n", start) + std::string_view("</Asset>\n").size();
    const std::string asset = text.substr(start, end - start);
    std::string repeated;
    repeated.reserve(asset.size() * (copies - 1));
    for (std::size_t i = 1; i < copies; ++i) repeated += asset;
    text.insert(end, repeated);
    write_file(file, text);
}

void load_and_check(const fs::path& package, benchmark::State& state) {
    const pelvane::constraints::CplValidatorConfig config{};
    for (auto _ : state) {
        auto files = pelvane::package::read_package_input(package.string());
        if (!files) std::abort();
        auto model = pelvane::package::parse_package(*files);
        if (!model) std::abort();
        auto report = pelvane::validation::validate_package_structure_with_cpl_validator(
            *model, config, false);
        benchmark::DoNotOptimize(report);
        state.counters["findings"] =
            static_cast<double>(report.critical.size() + report.errors.size() +
                                report.warnings.size() + report.info.size());
    }
}

void BM_PackingListRepeats100k(benchmark::State& state) {
    static const SamplePackage dir;
    static const bool ready = [] {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("PKL_")) {
                repeat_first_asset(entry.path(), kCopies);
            }
        }
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    load_and_check(dir.path(), state);
}

void BM_AssetMapRepeats100k(benchmark::State& state) {
    static const SamplePackage dir;
    static const bool ready = [] {
        repeat_first_asset(dir.path() / "ASSETMAP.xml", kCopies);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    load_and_check(dir.path(), state);
}

// The same, each repeated asset with stray text in its chunk: 100,000 places, of which the
// loader keeps only the bounded number.
void BM_AssetMapStrayTextRepeats100k(benchmark::State& state) {
    static const SamplePackage dir;
    static const bool ready = [] {
        const fs::path file = dir.path() / "ASSETMAP.xml";
        std::string text = read_file(file);
        const auto chunk = text.find("<Chunk>\n");
        if (chunk == std::string::npos) std::abort();
        text.replace(chunk, 8, "<Chunk>\"");
        write_file(file, text);
        repeat_first_asset(file, kCopies);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    load_and_check(dir.path(), state);
}

}  // namespace

BENCHMARK(BM_PackingListRepeats100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssetMapRepeats100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssetMapStrayTextRepeats100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
