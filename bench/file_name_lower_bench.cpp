// Full lower-casing of package file names, done for every name compared in a document lookup:
// ASCII names, names with Greek capitals and accented letters, and names with ill-formed bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/package/unicode_lower.hpp"

namespace {

std::vector<std::string> names_of_kind(int kind) {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(100000 + i);
        switch (kind) {
            case 0:
                names.push_back("CPL_3a8d80e8-80ab-4152-be80-3ba86c" + n + ".xml");
                break;
            case 1:
                names.push_back(
                    "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3_\xC3\x9C"
                    "n\xC3\xAF_ASSETMAP_" +
                    n + ".XML");
                break;
            default:
                names.push_back("bad\xFF\xFE_NAME_\xE2\x82_" + n + ".xml");
                break;
        }
    }
    return names;
}

void BM_FileNameLower(benchmark::State& state) {
    const std::vector<std::string> names = names_of_kind(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (const auto& name : names) bytes += name.size();
    for (auto _ : state) {
        for (const auto& name : names)
            benchmark::DoNotOptimize(pelvane::package::to_lower_full(name));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
// 0: ASCII, 1: Greek and Latin capitals with a final sigma, 2: ill-formed bytes.
BENCHMARK(BM_FileNameLower)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
