// Entry of pelvane-bench; the benchmarks register themselves from their own files.
#include <benchmark/benchmark.h>

#include "resources/resources.hpp"

static void BM_ResourceAccess(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pelvane::resources::elements_xml().size());
}
BENCHMARK(BM_ResourceAccess);

BENCHMARK_MAIN();
