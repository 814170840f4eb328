// The MXF header pass over 100 small real track files held by the loopback S3 stand-in
// (core/storage/testdata/hostile_s3.py, bucket "plain"), beside the same pass over the same
// files on disk: wall time per pass, and GET requests per track file as the store counts them.
// The objects are read against their listing, as a run reads them.
// The goal is at most 3 GETs per file and at most 3 times the local pass's time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/mxf/header_pass.hpp"
#include "core/storage/http.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using pelvane::storage::testing::HostileStore;
using pelvane::storage::testing::TempDir;

constexpr int kTrackFiles = 100;

const std::vector<std::string> kSources = {
    "core/mxf/testdata/ffmpeg/op1a_j2k.mxf",
    "core/mxf/testdata/photon/TimedTextImageAndTextProfile/Plugfest_IMSC_text_IMP1_01_en_tt.mxf",
    "core/mxf/testdata/photon/headers/CHIMERA_NETFLIX_2398.mxf.hdr",
    "core/mxf/testdata/photon/headers/NMPC_6000ms_6Ch_ch_id.mxf.hdr",
    "mxf/testdata/regxml/photon/IMFTrackFiles/TearsOfSteel_4k_Test_Master_Audio_002.mxf.hdr",
};

// One package of 100 track files, as a local folder and as objects under "pkg/" of the
// stand-in, made once for every benchmark here.
struct Packages {
    TempDir dir;
    pelvane::package::Package local;
    pelvane::package::Package remote;
    std::optional<HostileStore> store;
    TempDir home;
    std::shared_ptr<const pelvane::storage::ObjectSource> objects;
    pelvane::package::ObjectListing listing;

    Packages() {
        pelvane::assetmap::PackingList pkl;
        local.root_path = dir.path();
        for (int i = 0; i < kTrackFiles; ++i) {
            const std::string name = fmt::format("track{:03}.mxf", i);
            fs::copy_file(fs::path(PELVANE_SOURCE_DIR) / kSources[i % kSources.size()],
                          dir.path() / name);
            pelvane::assetmap::PklAsset asset;
            asset.id = *pelvane::types::ImfUuid::parse(
                fmt::format("00000000-0000-4000-8000-{:012}", i));
            asset.mime_type = pelvane::assetmap::classify_mime_type("application/mxf");
            pkl.asset_list.assets.push_back(asset);
            local.asset_paths[asset.id] = dir.path() / name;
            remote.asset_paths[asset.id] = name;
            listing["pkg/" + name] = fs::file_size(dir.path() / name);
        }
        local.packing_lists[*pelvane::types::ImfUuid::parse(
            "00000000-0000-4000-8000-0000000000aa")] = pkl;
        remote.packing_lists = local.packing_lists;
        store.emplace(dir.path().string());
        objects = pelvane::storage::s3_object_source(
            pelvane::storage::S3Client::from_config(
                pelvane::storage::AwsConfig::load(store->env(home.path()))),
            "plain");
    }

    // Requests the store has served so far, this question not counted.
    long served() const {
        pelvane::storage::HttpRequest request;
        request.url = store->endpoint() + "/requests";
        auto answer = pelvane::storage::http_send(request);
        if (!answer || answer->status != 200) return -1;
        return std::stol(answer->body) - 1;
    }
};

Packages& packages() {
    static Packages made;
    return made;
}

std::size_t findings(const pelvane::diagnostics::ValidationReport& report) {
    return report.critical.size() + report.errors.size() + report.warnings.size() +
           report.info.size();
}

void BM_MxfHeaderPass100_Local(benchmark::State& state) {
    Packages& p = packages();
    std::size_t found = 0;
    for (auto _ : state) {
        auto report = pelvane::diagnostics::ValidationReport::make();
        pelvane::mxf_checks::validate_mxf_headers(p.local, report);
        found = findings(report);
    }
    state.counters["findings"] = static_cast<double>(found);
}
BENCHMARK(BM_MxfHeaderPass100_Local)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MxfHeaderPass100_S3Loopback(benchmark::State& state) {
    Packages& p = packages();
    std::size_t found = 0;
    long requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = p.served();
        state.ResumeTiming();
        auto report = pelvane::diagnostics::ValidationReport::make();
        pelvane::mxf_checks::validate_mxf_headers(p.remote, *p.objects, "plain", "pkg", &p.listing,
                                                  report);
        state.PauseTiming();
        requests += p.served() - before - 1;
        state.ResumeTiming();
        found = findings(report);
    }
    state.counters["findings"] = static_cast<double>(found);
    state.counters["GETs_per_file"] =
        static_cast<double>(requests) / static_cast<double>(state.iterations() * kTrackFiles);
}
BENCHMARK(BM_MxfHeaderPass100_S3Loopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
