// SSE2 block scans with a portable tail loop.
#include "xml/simd.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelvane::xml::simd {

namespace {

// Scalar forms of the SSE2 masks below, used for the tail bytes or when SSE2 is absent. Each must
// accept exactly the bytes its mask accepts, or the two paths would return different stops and
// flags.
inline bool content_stop(unsigned char b) {
    return b == '<' || b == '&' || b == ']' || b == '\r';
}
// DEL (0x7F) counts as ordinary. CR would count as unusual here, but the tail loop tests
// content_stop first, so a CR only ever ends the scan.
inline bool content_unusual(unsigned char b) {
    return b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n');
}
// Unlike content, CR is ordinary in an attribute value, since it is not a stop byte there.
inline bool attr_unusual(unsigned char b) {
    return b >= 0x80 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r');
}

}  // namespace

std::size_t skip_ascii(std::string_view text, std::size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
#if defined(__SSE2__)
    // movemask gathers the top bit of each of the 16 bytes, so a nonzero mask means some byte is
    // 0x80 or above, and ctz gives the lowest such lane. The i + 16 bound keeps the unaligned load
    // inside the text.
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        int m = _mm_movemask_epi8(x);
        if (m) return i + static_cast<std::size_t>(__builtin_ctz(m));
        i += 16;
    }
#endif
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

// `unusual` is only ever set, never cleared, so the caller starts it false and it can accumulate
// over several calls.
std::size_t scan_content(std::string_view text, std::size_t i, bool& unusual) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), rb = _mm_set1_epi8(']'),
                  cr = _mm_set1_epi8('\r'), sp = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'),
                  lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, amp)),
                                    _mm_or_si128(_mm_cmpeq_epi8(x, rb), _mm_cmpeq_epi8(x, cr)));
        // Signed compare: below 0x20 or 0x80 and above; TAB and LF are ordinary.
        __m128i odd = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)),
                                       _mm_cmplt_epi8(x, sp));
        int ms = _mm_movemask_epi8(stop);
        int mo = _mm_movemask_epi8(odd);
        if (ms) {
            int first = __builtin_ctz(ms);
            // Only lanes before the stop count, since the next scan resumes at the stop byte. With
            // first = 3 the mask is 0b111, so an odd byte in lanes 0 to 2 sets the flag and one at
            // lane 5 does not.
            if (mo & ((1 << first) - 1)) unusual = true;
            return i + static_cast<std::size_t>(first);
        }
        // No stop in this block, so every odd lane lies in the scanned run.
        if (mo) unusual = true;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (content_stop(s[i])) return i;
        if (content_unusual(s[i])) unusual = true;
    }
    return n;
}

std::size_t scan_attribute(std::string_view text, std::size_t i, char quote, bool& unusual) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    const auto q = static_cast<unsigned char>(quote);
#if defined(__SSE2__)
    const __m128i vq = _mm_set1_epi8(quote), lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'),
                  sp = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, vq),
                                    _mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, amp)));
        __m128i ok = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)),
                                  _mm_cmpeq_epi8(x, cr));
        // Signed compare again: control bytes and bytes of 0x80 and above fall below 0x20, and
        // TAB, LF and CR are taken back out.
        __m128i odd = _mm_andnot_si128(ok, _mm_cmplt_epi8(x, sp));
        int ms = _mm_movemask_epi8(stop);
        int mo = _mm_movemask_epi8(odd);
        if (ms) {
            int first = __builtin_ctz(ms);
            if (mo & ((1 << first) - 1)) unusual = true;
            return i + static_cast<std::size_t>(first);
        }
        if (mo) unusual = true;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == q || s[i] == '<' || s[i] == '&') return i;
        if (attr_unusual(s[i])) unusual = true;
    }
    return n;
}

MarkupCounts count_markup(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    MarkupCounts c;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Byte-wise counters (a match compares to -1, so subtracting adds one), folded into 64-bit
    // sums with SAD before any byte can overflow.
    const __m128i lt = _mm_set1_epi8('<'), slash = _mm_set1_epi8('/'), eq = _mm_set1_epi8('='),
                  zero = _mm_setzero_si128();
    // SAD against zero sums the eight bytes of each 64-bit half, and adding both halves gives the
    // total over all lanes, e.g. 255 in every lane folds to 2 × 8 × 255 = 4080.
    auto fold = [&](__m128i acc) {
        __m128i sums = _mm_sad_epu8(acc, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    };
    // Needs 17 bytes, because `next` reads i + 1 to i + 16. With n = 17 one block runs and the
    // last byte goes to the tail loop.
    while (i + 17 <= n) {
        __m128i acc_lt = zero, acc_end = zero, acc_eq = zero;
        // At most 255 steps: a lane gains at most one per step, so no byte counter wraps before
        // the fold.
        for (int k = 0; k < 255 && i + 17 <= n; ++k, i += 16) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
            __m128i is_lt = _mm_cmpeq_epi8(x, lt);
            acc_lt = _mm_sub_epi8(acc_lt, is_lt);
            // A '<' in lane 15 is paired with byte i + 16 through `next`, so a "</" that straddles
            // two blocks is still counted once.
            acc_end = _mm_sub_epi8(acc_end, _mm_and_si128(is_lt, _mm_cmpeq_epi8(next, slash)));
            acc_eq = _mm_sub_epi8(acc_eq, _mm_cmpeq_epi8(x, eq));
        }
        c.lt += fold(acc_lt);
        c.end_tags += fold(acc_end);
        c.equals += fold(acc_eq);
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == '<') {
            ++c.lt;
            // A '<' as the last byte has no following byte and is not counted as an end tag.
            if (i + 1 < n && s[i + 1] == '/') ++c.end_tags;
        } else if (s[i] == '=') {
            ++c.equals;
        }
    }
    return c;
}

std::size_t scan_ascii_name(std::string_view text, std::size_t i) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i a1 = _mm_set1_epi8('a' - 1), z1 = _mm_set1_epi8('z' + 1),
                  d1 = _mm_set1_epi8('0' - 1), d2 = _mm_set1_epi8('9' + 1),
                  case_bit = _mm_set1_epi8(0x20), under = _mm_set1_epi8('_'),
                  colon = _mm_set1_epi8(':'), dot = _mm_set1_epi8('.'), dash = _mm_set1_epi8('-');
    while (i + 16 <= n) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Setting bit 0x20 maps 'A' to 'Z' onto 'a' to 'z'. Neighbours such as '@' and '[' land on
        // '`' and '{', outside the range. Bytes of 0x80 and above stay negative in the signed
        // compares, so they fail every test.
        __m128i folded = _mm_or_si128(x, case_bit);
        __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, a1), _mm_cmplt_epi8(folded, z1));
        __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, d1), _mm_cmplt_epi8(x, d2));
        __m128i punct =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, under), _mm_cmpeq_epi8(x, colon)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, dot), _mm_cmpeq_epi8(x, dash)));
        auto ok = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), punct)));
        // ctz of the inverted mask finds the first failing lane: ok = 0x00FF gives 8.
        if (ok != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~ok));
        i += 16;
    }
#endif
    auto name_byte = [](unsigned char b) {
        unsigned char f = b | 0x20;
        return (f >= 'a' && f <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == ':' ||
               b == '.' || b == '-';
    };
    while (i < n && name_byte(s[i])) ++i;
    return i;
}

std::size_t find_byte(std::string_view text, std::size_t i, char c) {
    // Guards the size - i subtraction below, which would wrap for i past the end.
    if (i >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + i, c, text.size() - i);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
               : text.size();
}

}  // namespace pelvane::xml::simd
