// A cascade of schema violations: the sample CPL with 2,000,000 unexpected <a/> right after its
// root start tag (8 MB). The schema check's work and memory must follow the bound on findings,
// not the number of violations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/constraints/cpl_schema_check.hpp"
#include "core/cpl/reader.hpp"

namespace {

constexpr std::size_t kUnexpected = 2'000'000;

std::string cascade_cpl() {
    std::ifstream file(std::string(PELVANE_SOURCE_DIR) +
                           "/examples/ht-imp/CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml",
                       std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(file), {});
    const auto root = text.find("<CompositionPlaylist");
    const auto end = text.find('>', root);
    if (root == std::string::npos || end == std::string::npos) std::abort();
    std::string many;
    many.reserve(kUnexpected * 4);
    for (std::size_t i = 0; i < kUnexpected; ++i) many += "<a/>";
    text.insert(end + 1, many);
    return text;
}

void BM_SchemaCheckCascade2M(benchmark::State& state) {
    static const auto cpl = [] {
        auto parsed = pelvane::cpl::parse_cpl(cascade_cpl());
        if (!parsed) std::abort();
        return std::move(*parsed);
    }();
    for (auto _ : state) {
        std::vector<pelvane::diagnostics::ValidationIssue> findings;
        pelvane::constraints::validate_cpl_schema(cpl, findings);
        benchmark::DoNotOptimize(findings);
        state.counters["findings"] = static_cast<double>(findings.size());
    }
}
BENCHMARK(BM_SchemaCheckCascade2M)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
