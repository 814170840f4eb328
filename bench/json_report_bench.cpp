// The JSON report of a large package: the bundled sample package with 200,000 more assets in its
// asset map, or in its packing list, each with its own id. Times deriving the document's tree and
// writing its text, the whole JSON step of a run; it must grow with the package, not its square.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "bench/sample_package.hpp"
#include "core/constraints/cpl_validator_config.hpp"
#include "core/diagnostics/json.hpp"
#include "core/package/input.hpp"
#include "core/package/package.hpp"
#include "core/package/package_json.hpp"
#include "core/validation/structure_pass.hpp"

namespace {

namespace fs = std::filesystem;
using pelvane::bench::read_file;
using pelvane::bench::SamplePackage;
using pelvane::bench::write_file;

// Each benchmark adds this many new assets to its own copy of the sample package, and each index
// gives a different id.
constexpr std::size_t kAssets = 200'000;

// Inserts `count` assets made by `asset(i)` before the file's closing </AssetList>.
template <typename Asset>
void add_assets(const fs::path& file, std::size_t count, Asset asset) {
    std::string text = read_file(file);
    std::string added;
    // All new elements go into one string that is inserted once, so the work is a single pass over
    // the file rather than one mid-string insert per asset.
    for (std::size_t i = 0; i < count; ++i) added += asset(i);
    // The file must contain this exact two-space-indented closing tag; if find returns npos,
    // insert throws std::out_of_range.
    text.insert(text.find("  </AssetList>"), added);
    write_file(file, text);
}

// The prefix fills the first group as 8 hex digits and the index fills the last as 12, e.g.
// asset_id(0x1234, 255) gives urn:uuid:00001234-0000-4000-8000-0000000000ff.
std::string asset_id(unsigned prefix, std::size_t i) {
    return fmt::format("urn:uuid:{:08x}-0000-4000-8000-{:012x}", prefix, i);
}

std::string asset_map_asset(std::size_t i) {
    return fmt::format(
        "    <Asset>\n      <Id>{}</Id>\n      <ChunkList>\n        <Chunk>\n"
        "          <Path>extra/file_{}.mxf</Path>\n          <VolumeIndex>1</VolumeIndex>\n"
        "        </Chunk>\n      </ChunkList>\n    </Asset>\n",
        asset_id(0x1234, i), i);
}

std::string packing_list_asset(std::size_t i) {
    return fmt::format(
        "    <Asset>\n      <Id>{}</Id>\n      <Hash>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</Hash>\n"
        "      <Size>0</Size>\n      <Type>application/mxf</Type>\n    </Asset>\n",
        asset_id(0x5678, i));
}

// The parsed package and its structure report are built once, outside the timed loop, so only the
// JSON step is measured.
struct Loaded {
    pelvane::package::Package model;
    pelvane::diagnostics::ValidationReport report;
};

// Reads, parses and runs the structure pass; a failed read or parse aborts the process, since then
// nothing can be timed.
Loaded load(const fs::path& package) {
    auto files = pelvane::package::read_package_input(package.string());
    if (!files) std::abort();
    auto model = pelvane::package::parse_package(*files);
    if (!model) std::abort();
    auto report = pelvane::validation::validate_package_structure_with_cpl_validator(
        *model, pelvane::constraints::CplValidatorConfig{}, false);
    return {std::move(*model), std::move(report)};
}

void write_json(const Loaded& loaded, benchmark::State& state) {
    // Each iteration builds a fresh tree from the same model and report and renders it
    // pretty-printed, so both halves of the JSON step are timed.
    for (auto _ : state) {
        pelvane::diagnostics::JsonTree tree;
        pelvane::package::write_validation_result_json(tree.value, {loaded.model, loaded.report});
        const std::string text = pelvane::diagnostics::to_pretty_json(tree.value);
        benchmark::DoNotOptimize(text.data());
        state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    }
}

void BM_JsonReportAssetMap200k(benchmark::State& state) {
    // The benchmark function may be called several times per run, but these statics enlarge and
    // load the package only once; dir is declared first so the lambda can use it.
    static const SamplePackage dir;
    static const Loaded loaded = [] {
        add_assets(dir.path() / "ASSETMAP.xml", kAssets, asset_map_asset);
        return load(dir.path());
    }();
    write_json(loaded, state);
}

void BM_JsonReportPackingList200k(benchmark::State& state) {
    static const SamplePackage dir;
    static const Loaded loaded = [] {
        // Each file whose name starts with PKL_ gets the assets; if there is none, the package
        // loads without additions.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("PKL_")) {
                add_assets(entry.path(), kAssets, packing_list_asset);
            }
        }
        return load(dir.path());
    }();
    write_json(loaded, state);
}

}  // namespace

BENCHMARK(BM_JsonReportAssetMap200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JsonReportPackingList200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
