// Entry of pelvane-bench; the benchmarks register themselves from their own *_bench.cpp files.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
