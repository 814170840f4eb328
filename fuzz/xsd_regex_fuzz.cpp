// libFuzzer target for the XSD pattern compiler and matcher: the input is a pattern, a NUL byte
// and a text. Compiling gives a pattern or an error, never a crash; matching always ends within
// its step limit, and a decided answer does not change when the limit is raised.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "xml/utf8.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
        out.push_back(pelvane::xml::utf8::decode_lossy(text, i));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvane::xml::xsd_regex;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view pattern = input.substr(0, nul);
    std::string_view text =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    auto re = XsdRegex::compile(pattern);
    if (!re) {
        check(!re.error().message().empty(), "error has a message");
        return 0;
    }
    MatchResult full = re->match(text);
    check(re->is_match(text) == (full == MatchResult::Match), "is_match agrees with match");

    const std::u32string cps = code_points(text);
    MatchOutcome small = re->match_code_points(cps, 2'000);
    check(small.steps <= 2'000, "steps within the limit");
    MatchOutcome large = re->match_code_points(cps, 200'000);
    check(large.steps <= 200'000, "steps within the larger limit");
    if (small.result != MatchResult::Undecided)
        check(large.result == small.result, "a decided answer stays with a larger limit");
    if (small.result == MatchResult::Undecided && large.result != MatchResult::Undecided)
        check(large.steps > 2'000, "undecided only when the small limit was reached");
    // The default limit is at least a million steps.
    if (large.result != MatchResult::Undecided) check(full == large.result, "default limit agrees");

    static RegexCache cache(64);
    auto cached = cache.get(pattern);
    check(cached->has_value(), "the cache compiles what compile() compiles");
    check((**cached).match(text) == full, "cached pattern answers the same");
    return 0;
}
