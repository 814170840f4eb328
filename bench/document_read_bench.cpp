// The read of one very large package document: an asset map and a packing list of 200,000 assets
// each, read from memory the way the package loader reads them (stray text and members outside
// their namespace collected).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "core/assetmap/asset_map.hpp"
#include "core/assetmap/packing_list.hpp"
#include "core/package/document_findings.hpp"

namespace {

constexpr std::size_t kDocumentAssets = 200'000;

// The prefix fills the first group and i fills the last, both in hex: prefix 0x1234 with i 255
// gives urn:uuid:00001234-0000-4000-8000-0000000000ff. The asset map and the packing list pass
// different prefixes, so their ids never coincide.
std::string document_asset_id(unsigned prefix, std::size_t i) {
    return fmt::format("urn:uuid:{:08x}-0000-4000-8000-{:012x}", prefix, i);
}

std::string large_asset_map() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<AssetMap xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">\n"
        "  <Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>\n"
        "  <Creator>bench</Creator>\n  <VolumeCount>1</VolumeCount>\n"
        "  <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n  <Issuer>bench</Issuer>\n"
        "  <AssetList>\n";
    // Each of the 200,000 assets has one chunk of length 1 at offset 0 on volume 1. Its path
    // carries its index, so no two paths repeat.
    for (std::size_t i = 0; i < kDocumentAssets; ++i) {
        text += fmt::format(
            "    <Asset>\n      <Id>{}</Id>\n      <ChunkList>\n        <Chunk>\n"
            "          <Path>extra/file_{}.mxf</Path>\n          <VolumeIndex>1</VolumeIndex>\n"
            "          <Offset>0</Offset>\n          <Length>1</Length>\n"
            "        </Chunk>\n      </ChunkList>\n    </Asset>\n",
            document_asset_id(0x1234, i), i);
    }
    text += "  </AssetList>\n</AssetMap>\n";
    return text;
}

std::string large_packing_list() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<PackingList xmlns=\"http://www.smpte-ra.org/schemas/2067-2/2016/PKL\">\n"
        "  <Id>urn:uuid:0f3c4a52-7e4b-4a8e-9d2b-3c1a5e6f7a8b</Id>\n"
        "  <IssueDate>2024-01-01T00:00:00Z</IssueDate>\n  <Issuer>bench</Issuer>\n"
        "  <Creator>bench</Creator>\n  <AssetList>\n";
    // Every asset carries the same Hash text and Size 0; only its Id and original file name change
    // with i.
    for (std::size_t i = 0; i < kDocumentAssets; ++i) {
        text += fmt::format(
            "    <Asset>\n      <Id>{}</Id>\n      <Hash>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</Hash>\n"
            "      <Size>0</Size>\n      <Type>application/mxf</Type>\n"
            "      <OriginalFileName>file_{}.mxf</OriginalFileName>\n    </Asset>\n",
            document_asset_id(0x5678, i), i);
    }
    text += "  </AssetList>\n</PackingList>\n";
    return text;
}

void BM_ReadAssetMap200k(benchmark::State& state) {
    // The static builds the text once per process, outside the timing. Each iteration then makes a
    // new observations object and reads the whole text, and any failure aborts the run.
    static const std::string text = large_asset_map();
    for (auto _ : state) {
        auto observations = pelvane::package::document_observations();
        auto map = pelvane::assetmap::read_asset_map(text, &observations);
        if (!map) std::abort();
        benchmark::DoNotOptimize(map);
    }
    // The text size in decimal megabytes, to compare against the time per read.
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ReadPackingList200k(benchmark::State& state) {
    static const std::string text = large_packing_list();
    for (auto _ : state) {
        auto observations = pelvane::package::document_observations();
        auto list = pelvane::assetmap::read_packing_list(text, &observations);
        if (!list) std::abort();
        benchmark::DoNotOptimize(list);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

}  // namespace

// Each benchmark keeps iterating for at least two seconds.
BENCHMARK(BM_ReadAssetMap200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadPackingList200k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
