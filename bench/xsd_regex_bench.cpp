// XSD pattern compile and match cost: the two CPL patterns and classic hard patterns over 1 KB
// and 1 MB texts. Time per byte must stay flat from 1 KB to 1 MB for every pattern.
#include <benchmark/benchmark.h>

#include <string>

#include "xml/xsd_regex/regex.hpp"

namespace {

using pelvane::xml::xsd_regex::MatchResult;
using pelvane::xml::xsd_regex::XsdRegex;

// These are the two CPL patterns on their own. The compile and single-value benchmarks use them as
// they are, while kCases wraps copies of them in "( )*".
constexpr const char* kRunningTime = "[0-9][0-9]:[0-5][0-9]:[0-5][0-9]";
constexpr const char* kTimecode =
    "[0-2][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|"
    "\\-)[0-5][0-9]";

// A Case pairs a pattern with a generator that builds a text of at most the requested byte count.
struct Case {
    const char* pattern;
    std::string (*text)(std::size_t);
};

std::string repeat(std::string_view unit, std::size_t bytes) {
    std::string s;
    while (s.size() + unit.size() <= bytes) s += unit;  // whole units: no cut code point
    return s;
}

// The CPL patterns are anchored and short: a long value fails on its first code points past the
// pattern, so they are measured as a repeated value list "(pattern )*".
std::string timecodes(std::size_t bytes) {
    // The byte count is rounded down to a multiple of the 12-byte unit. For 1024 bytes, 1024 % 12
    // = 4, so the text is 1020 bytes: 85 values.
    return repeat("01:02:03:04 ", bytes - bytes % 12);
}
std::string running_times(std::size_t bytes) {
    // The 9-byte unit works the same way: 1024 % 9 = 7, so the text is 1017 bytes, or 113 values.
    return repeat("01:02:03 ", bytes - bytes % 9);
}
std::string letters_a(std::size_t bytes) {
    return repeat("a", bytes);
}
std::string letters_ab(std::size_t bytes) {
    return repeat("ab", bytes);
}
std::string words(std::size_t bytes) {
    return repeat("Zebra-\u00e9t\u00e9 42_\u4e2d ", bytes);
}
std::string prose(std::size_t bytes) {
    return repeat("zebra-\u00e9t\u00e9 \u4e2d\u6587, ok; \u00bfs\u00ed? ", bytes);
}

// The argument's first value indexes this table. The all-'a' texts hold no 'b' and no '=', so the
// patterns that need one cannot match them, and the matcher must reach that result without blowing
// up on the nested repetitions.
const Case kCases[] = {
    {"(([0-2][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|\\-)[0-5][0-9](:|/|;|,|\\.|\\+|"
     "\\-)[0-5][0-9]) )*",
     timecodes},
    {"(([0-9][0-9]:[0-5][0-9]:[0-5][0-9]) )*", running_times},
    {"(a|aa)*b", letters_a},
    {"(a*)*b", letters_a},
    {"((a{1,3}){2,5}){1,100000000}", letters_a},
    {"(a?){1000000000}a*", letters_a},
    {"((ab|a)(b|))*", letters_ab},
    {"[\\p{L}\\p{N}\\p{P}\\p{S}\\p{Z}-[\\p{Lu}\\d]]*", prose},
    {"[a-zA-Z0-9\\-_\\s\\p{IsCJKUnifiedIdeographs}\\p{IsLatin-1Supplement}\\i\\c]*", words},
    {".*.*.*=.*", letters_a},
};

void BM_XsdRegexMatch(benchmark::State& state) {
    // range(0) picks the case and range(1) gives the text size in bytes.
    const Case& c = kCases[state.range(0)];
    const std::string text = c.text(static_cast<std::size_t>(state.range(1)));
    // Compilation happens before the timed loop, so only matching is measured. A pattern that
    // fails to compile stops the run here.
    auto re = XsdRegex::compile(c.pattern);
    if (!re) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    // The result of the last iteration is kept for the label. The label shows the first 40
    // characters of the pattern and the outcome: match, no match or undecided.
    MatchResult result = MatchResult::Undecided;
    for (auto _ : state) {
        result = re->match(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(std::string(c.pattern).substr(0, 40) + (result == MatchResult::Match ? " [match]"
                                                           : result == MatchResult::NoMatch
                                                               ? " [no match]"
                                                               : " [undecided]"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each of the ten cases is registered at 1 KiB and at 1 MiB, which gives twenty runs to compare
// per-byte time.
void match_args(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i)
        for (int bytes : {1 << 10, 1 << 20}) b->Args({i, bytes});
}
BENCHMARK(BM_XsdRegexMatch)->Apply(match_args)->Unit(benchmark::kMicrosecond);

void BM_XsdRegexCompileCpl(benchmark::State& state) {
    for (auto _ : state) {
        auto a = XsdRegex::compile(kRunningTime);
        // Both CPL patterns are compiled on every iteration, so this run measures compile cost
        // alone.
        auto b = XsdRegex::compile(kTimecode);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_XsdRegexCompileCpl);

void BM_XsdRegexCplValue(benchmark::State& state) {
    auto running_time = XsdRegex::compile(kRunningTime);
    auto timecode = XsdRegex::compile(kTimecode);
    for (auto _ : state) {
        // The values are short and fit their patterns ("01:02:03:04" uses ':' as each separator),
        // so this measures the common per-value matching cost.
        benchmark::DoNotOptimize(running_time->is_match("01:30:05"));
        benchmark::DoNotOptimize(timecode->is_match("01:02:03:04"));
    }
}
BENCHMARK(BM_XsdRegexCplValue);

}  // namespace
