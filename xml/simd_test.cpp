// Block scans agree with a plain byte loop at every offset and block boundary.
#include "xml/simd.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

#include "xml/utf8.hpp"

namespace pelvane::xml::simd {
namespace {

// '<', '/' and '=' appear twice in the alphabet, so markup bytes come up more often. Bytes are
// picked singly, so multibyte sequences come out split, which the byte-level scans must take as
// they are. sizeof - 2 leaves out the terminating NUL.
std::string random_text(std::mt19937& rng, std::size_t n) {
    static constexpr char kAlphabet[] = "<<//==&]\r\n\t aZ09_:.-@[`{\x01\x80\xC3\xA9'\"";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s(n, ' ');
    for (char& c : s) c = kAlphabet[pick(rng)];
    return s;
}

TEST(Simd, ScansMatchByteLoop) {
    // The fixed seed makes failures repeat. Lengths 0 to 69 cover texts shorter than one block,
    // exact multiples of 16, and up to four blocks plus a tail.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::string s = random_text(rng, static_cast<std::size_t>(round % 70));
        MarkupCounts want;
        for (std::size_t i = 0; i < s.size(); ++i) {
            want.lt += s[i] == '<';
            want.end_tags += s[i] == '<' && i + 1 < s.size() && s[i + 1] == '/';
            want.equals += s[i] == '=';
        }
        MarkupCounts got = count_markup(s);
        EXPECT_EQ(got.lt, want.lt) << s;
        EXPECT_EQ(got.end_tags, want.end_tags) << s;
        EXPECT_EQ(got.equals, want.equals) << s;
        // Every start offset, the end included, so each scan begins at every lane position and at
        // each block boundary.
        for (std::size_t from = 0; from <= s.size(); ++from) {
            std::size_t stop = from;
            bool odd = false;
            // The reference loops spell out the header's rules byte by byte, and the SSE2 paths
            // must match them exactly.
            while (stop < s.size() && !std::string_view("<&]\r").contains(s[stop])) {
                auto b = static_cast<unsigned char>(s[stop]);
                odd |= b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n');
                ++stop;
            }
            bool got_odd = false;
            EXPECT_EQ(scan_content(s, from, got_odd), stop);
            EXPECT_EQ(got_odd, odd);
            stop = from;
            odd = false;
            // With quote '\'', the double quote is an ordinary byte and CR does not stop the scan.
            while (stop < s.size() && !std::string_view("<&'").contains(s[stop])) {
                auto b = static_cast<unsigned char>(s[stop]);
                odd |= b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r');
                ++stop;
            }
            got_odd = false;
            EXPECT_EQ(scan_attribute(s, from, '\'', got_odd), stop);
            EXPECT_EQ(got_odd, odd);
            std::size_t name_end = from;
            // In the default C locale std::isalnum accepts only ASCII letters and digits, so bytes
            // of 0x80 and above end the name, as in scan_ascii_name.
            while (name_end < s.size() && (std::isalnum(static_cast<unsigned char>(s[name_end])) ||
                                           std::string_view("_:.-").contains(s[name_end])))
                ++name_end;
            EXPECT_EQ(scan_ascii_name(s, from), name_end) << s << " from " << from;
            std::size_t ascii = from;
            while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
            EXPECT_EQ(skip_ascii(s, from), ascii);
        }
    }
}

TEST(Utf8, FindsInvalidSequences) {
    struct Case {
        std::string_view text;
        std::size_t bad;
    };
    constexpr auto npos = std::string_view::npos;
    const Case cases[] = {
        {"plain ascii text that is longer than one block", npos},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", npos},
        {"ab\xC3", 2},                 // cut short
        {"ab\xC0\xAF", 2},             // overlong
        {"\xE0\x80\xAF", 0},           // overlong three-byte
        {"x\xED\xA0\x80", 1},          // surrogate
        {"\xF4\x90\x80\x80", 0},       // above U+10FFFF
        {"0123456789abcdef\x80", 16},  // stray continuation after a full block
    };
    // The expected offset is the lead byte of the bad sequence, e.g. 1 for "x" followed by ED A0
    // 80. The last case puts its stray byte after a full block, so skip_ascii's block loop runs
    // once before the tail finds it.
    for (const Case& c : cases) EXPECT_EQ(utf8::find_invalid(c.text), c.bad) << c.text;
}

}  // namespace
}  // namespace pelvane::xml::simd
