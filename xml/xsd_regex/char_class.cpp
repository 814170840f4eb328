// Category, property and block tests of XSD regular expressions. The derived properties and the
// longer general categories come from the generated Unicode tables; the short lists written out
// here are the fixed member lists this validator has always used (see regex.hpp).
#include "xml/xsd_regex/char_class.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "xml/unicode/properties.hpp"

namespace pelvane::xml::xsd_regex {

namespace {

namespace uc = pelvane::xml::unicode;
using GC = uc::GeneralCategory;

// One inclusive range of code points. A single code point is written with first equal to last.
struct Span {
    char32_t first;
    char32_t last;
};

// Lists sorted by first code point.
bool in_spans(std::span<const Span> spans, char32_t c) {
    // upper_bound returns the first span whose first is above c, so the only span that can hold c
    // is the one just before it. For kCc and c = 0x80, the result is end, the previous span is
    // {0x7F, 0x9F}, and the call returns true. For c = 0x50, the result is the second span, the
    // previous span is {0x00, 0x1F}, and 0x50 is past its last, so the call returns false.
    auto it = std::upper_bound(spans.begin(), spans.end(), c,
                               [](char32_t v, const Span& s) { return v < s.first; });
    // A result equal to begin means c lies below every span. Only the single span before the
    // result is checked, so two spans that overlap would hide part of the earlier one.
    return it != spans.begin() && c <= std::prev(it)->last;
}

// Each call does one lookup in the generated category table. The combined tests below call it
// several times for one code point.
bool gc_is(char32_t c, GC g) {
    return uc::general_category(c) == g;
}

// cat_Lt reads only this list and never the category table, so a code point missing from it is
// never Lt, even if the table says so.
constexpr Span kLt[] = {{0x01C5, 0x01C5}, {0x01C8, 0x01C8}, {0x01CB, 0x01CB}, {0x01F2, 0x01F2},
                        {0x1F88, 0x1F8F}, {0x1F98, 0x1F9F}, {0x1FA8, 0x1FAF}, {0x1FBC, 0x1FBC},
                        {0x1FCC, 0x1FCC}, {0x1FFC, 0x1FFC}};
// Me is decided by this list alone, in the same way as Lt.
constexpr Span kMe[] = {{0x0488, 0x0489}, {0x20DD, 0x20E0}, {0x20E2, 0x20E4}, {0xA670, 0xA672}};
// cat_No joins this list with the table's No, so these entries can only add members, never remove
// any.
constexpr Span kNoLatin1[] = {{0x00B2, 0x00B3}, {0x00B9, 0x00B9}, {0x00BC, 0x00BE}};
// Pc, Pd, Pi, Pf, Sm, Sc, So, Zs, Cc, Cf and Co are each decided by their list alone. A code point
// the table puts in one of these categories but that is not listed fails that test.
constexpr Span kPc[] = {{0x005F, 0x005F}, {0x203F, 0x2040}, {0x2054, 0x2054},
                        {0xFE33, 0xFE34}, {0xFE4D, 0xFE4F}, {0xFF3F, 0xFF3F}};
constexpr Span kPd[] = {{0x002D, 0x002D}, {0x058A, 0x058A}, {0x05BE, 0x05BE}, {0x1400, 0x1400},
                        {0x1806, 0x1806}, {0x2010, 0x2015}, {0x2E17, 0x2E17}, {0x301C, 0x301C},
                        {0x3030, 0x3030}, {0x30A0, 0x30A0}, {0xFE31, 0xFE32}, {0xFE58, 0xFE58},
                        {0xFE63, 0xFE63}, {0xFF0D, 0xFF0D}};
constexpr Span kPi[] = {{0x00AB, 0x00AB}, {0x2018, 0x2018}, {0x201B, 0x201C}, {0x201F, 0x201F},
                        {0x2039, 0x2039}, {0x2E02, 0x2E02}, {0x2E04, 0x2E04}, {0x2E09, 0x2E09},
                        {0x2E0C, 0x2E0C}, {0x2E1C, 0x2E1C}};
constexpr Span kPf[] = {{0x00BB, 0x00BB}, {0x2019, 0x2019}, {0x201D, 0x201D},
                        {0x203A, 0x203A}, {0x2E03, 0x2E03}, {0x2E05, 0x2E05},
                        {0x2E0A, 0x2E0A}, {0x2E0D, 0x2E0D}, {0x2E1D, 0x2E1D}};
// Whole mathematical blocks stand in for their symbols.
constexpr Span kSm[] = {{0x002B, 0x002B}, {0x003C, 0x003E}, {0x007C, 0x007C}, {0x007E, 0x007E},
                        {0x00AC, 0x00AC}, {0x00B1, 0x00B1}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
                        {0x2200, 0x22FF}, {0x27C0, 0x27EF}, {0x2980, 0x29FF}, {0x2A00, 0x2AFF},
                        {0xFB29, 0xFB29}, {0xFE62, 0xFE62}, {0xFE64, 0xFE66}, {0xFF0B, 0xFF0B},
                        {0xFF1C, 0xFF1E}, {0xFF5C, 0xFF5C}, {0xFF5E, 0xFF5E}, {0xFFE2, 0xFFE2},
                        {0xFFE9, 0xFFEC}};
constexpr Span kSc[] = {{0x0024, 0x0024}, {0x00A2, 0x00A5}, {0x058F, 0x058F}, {0x060B, 0x060B},
                        {0x09F2, 0x09F3}, {0x0AF1, 0x0AF1}, {0x0BF9, 0x0BF9}, {0x0E3F, 0x0E3F},
                        {0x17DB, 0x17DB}, {0x20A0, 0x20B1}, {0xFDFC, 0xFDFC}, {0xFE69, 0xFE69},
                        {0xFF04, 0xFF04}, {0xFFE0, 0xFFE1}, {0xFFE5, 0xFFE6}};
// Whole symbol blocks, so letters and marks inside them count as symbols.
constexpr Span kSo[] = {{0x00A6, 0x00A6}, {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x00B0, 0x00B0},
                        {0x2100, 0x214F}, {0x2190, 0x21FF}, {0x2300, 0x23FF}, {0x2400, 0x243F},
                        {0x2440, 0x245F}, {0x2500, 0x257F}, {0x2580, 0x259F}, {0x25A0, 0x25FF},
                        {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x2800, 0x28FF}, {0x2B00, 0x2BFF},
                        {0x3200, 0x32FF}, {0x3300, 0x33FF}, {0xFE00, 0xFE0F}, {0xFFE4, 0xFFE8},
                        {0xFFED, 0xFFEE}};
constexpr Span kZs[] = {{0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x180E, 0x180E},
                        {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
// Two spans, so the first in_spans example above walks exactly these values.
constexpr Span kCc[] = {{0x0000, 0x001F}, {0x007F, 0x009F}};
constexpr Span kCf[] = {{0x00AD, 0x00AD}, {0x0600, 0x0603}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
                        {0x17B4, 0x17B5}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
                        {0x206A, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}};
// Two of the spans lie above 0xFFFF, which is why Span holds char32_t rather than a 16-bit type.
constexpr Span kCo[] = {{0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}};
// Extenders of XML 1.0 names, for \c.
constexpr Span kExtenders[] = {
    {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0387, 0x0387}, {0x0640, 0x0640}, {0x0E46, 0x0E46},
    {0x0EC6, 0x0EC6}, {0x3005, 0x3005}, {0x3031, 0x3035}, {0x309D, 0x309E}, {0x30FC, 0x30FE}};

// \d uses only this test, so digits outside ASCII fail \d even though cat_Nd accepts them.
bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
// This is the derived Alphabetic property, not a union of the L categories. It feeds \p{L},
// \p{Lo}, \i, \w and Cn.
bool is_alphabetic(char32_t c) {
    return uc::is_alphabetic(c);
}
// Uses only the table categories, so it does not include kNoLatin1.
bool is_numeric(char32_t c) {
    GC g = uc::general_category(c);
    return g == GC::Nd || g == GC::Nl || g == GC::No;
}
// Combining marks: the general categories Mn and Mc.
bool is_combining_mark(char32_t c) {
    GC g = uc::general_category(c);
    return g == GC::Mn || g == GC::Mc;
}

// L is Alphabetic as a whole, so it can hold code points that none of Lu, Ll, Lt, Lm or Lo claims.
bool cat_L(char32_t c) {
    return is_alphabetic(c);
}
// Lu and Ll use the derived Uppercase and Lowercase properties rather than the table categories.
bool cat_Lu(char32_t c) {
    return uc::is_uppercase(c);
}
bool cat_Ll(char32_t c) {
    return uc::is_lowercase(c);
}
bool cat_Lt(char32_t c) {
    return in_spans(kLt, c);
}
bool cat_Lm(char32_t c) {
    return gc_is(c, GC::Lm);
}
bool cat_Lo(char32_t c) {
    // Lo is found by subtraction: Alphabetic minus whatever Lu, Ll, Lt or Lm claims. For example,
    // an alphabetic code point that is neither uppercase nor lowercase, not in kLt and not Lm in
    // the table counts as Lo.
    return is_alphabetic(c) && !cat_Lu(c) && !cat_Ll(c) && !cat_Lt(c) && !cat_Lm(c);
}
bool cat_Mc(char32_t c) {
    return gc_is(c, GC::Mc);
}
bool cat_Mn(char32_t c) {
    // is_combining_mark is Mn or Mc, so removing Mc leaves exactly the table's Mn.
    return is_combining_mark(c) && !cat_Mc(c);
}
bool cat_Me(char32_t c) {
    return in_spans(kMe, c);
}
// M is the union of its three subcategory tests, so it includes the kMe list.
bool cat_M(char32_t c) {
    return cat_Mn(c) || cat_Mc(c) || cat_Me(c);
}
bool cat_N(char32_t c) {
    return is_numeric(c);
}
bool cat_Nd(char32_t c) {
    // ASCII digits are tested on their own before the table lookup.
    return is_ascii_digit(c) || gc_is(c, GC::Nd);
}
bool cat_Nl(char32_t c) {
    return gc_is(c, GC::Nl);
}
bool cat_No(char32_t c) {
    return in_spans(kNoLatin1, c) || gc_is(c, GC::No);
}
bool cat_Pc(char32_t c) {
    return in_spans(kPc, c);
}
bool cat_Pd(char32_t c) {
    return in_spans(kPd, c);
}
bool cat_Ps(char32_t c) {
    return gc_is(c, GC::Ps);
}
bool cat_Pe(char32_t c) {
    return gc_is(c, GC::Pe);
}
bool cat_Pi(char32_t c) {
    return in_spans(kPi, c);
}
bool cat_Pf(char32_t c) {
    return in_spans(kPf, c);
}
bool cat_Po(char32_t c) {
    return gc_is(c, GC::Po);
}
bool cat_P(char32_t c) {
    // P is the union of its seven subcategory tests, so it is made up of the fixed lists together
    // with the table answers for Ps, Pe and Po.
    return cat_Pc(c) || cat_Pd(c) || cat_Ps(c) || cat_Pe(c) || cat_Pi(c) || cat_Pf(c) || cat_Po(c);
}
bool cat_Sm(char32_t c) {
    return in_spans(kSm, c);
}
bool cat_Sc(char32_t c) {
    return in_spans(kSc, c);
}
bool cat_Sk(char32_t c) {
    return gc_is(c, GC::Sk);
}
bool cat_So(char32_t c) {
    return in_spans(kSo, c);
}
bool cat_S(char32_t c) {
    return cat_Sm(c) || cat_Sc(c) || cat_Sk(c) || cat_So(c);
}
bool cat_Zs(char32_t c) {
    return in_spans(kZs, c);
}
bool cat_Zl(char32_t c) {
    // Zl and Zp each hold exactly one code point.
    return c == 0x2028;
}
bool cat_Zp(char32_t c) {
    return c == 0x2029;
}
bool cat_Z(char32_t c) {
    return cat_Zs(c) || cat_Zl(c) || cat_Zp(c);
}
bool cat_Cc(char32_t c) {
    return in_spans(kCc, c);
}
bool cat_Cf(char32_t c) {
    return in_spans(kCf, c);
}
bool cat_Co(char32_t c) {
    return in_spans(kCo, c);
}
bool cat_C(char32_t c) {
    return cat_Cc(c) || cat_Cf(c) || cat_Co(c);
}
// Unassigned code points are not told apart: Cn is whatever no other test claims.
bool cat_Cn(char32_t c) {
    // Because Cn is a negation, any change to a list or test above also changes what counts as Cn.
    // For example, taking a code point out of kSo can turn it into Cn.
    return !(is_alphabetic(c) || is_numeric(c) || cat_P(c) || cat_S(c) || cat_Cc(c) || cat_Z(c) ||
             cat_Cf(c) || cat_Co(c) || cat_M(c));
}

// One entry per name accepted inside \p{...}. The name is matched exactly, with case.
struct NamedTest {
    std::string_view name;
    CodePointTest test;
};

// Both one-letter groups and two-letter categories are listed. resolve_property scans the whole
// array, so the order matters only for reading.
constexpr std::array<NamedTest, 36> kCategories{{
    {"L", cat_L},   {"Lu", cat_Lu}, {"Ll", cat_Ll}, {"Lt", cat_Lt}, {"Lm", cat_Lm}, {"Lo", cat_Lo},
    {"M", cat_M},   {"Mn", cat_Mn}, {"Mc", cat_Mc}, {"Me", cat_Me}, {"N", cat_N},   {"Nd", cat_Nd},
    {"Nl", cat_Nl}, {"No", cat_No}, {"P", cat_P},   {"Pc", cat_Pc}, {"Pd", cat_Pd}, {"Ps", cat_Ps},
    {"Pe", cat_Pe}, {"Pi", cat_Pi}, {"Pf", cat_Pf}, {"Po", cat_Po}, {"S", cat_S},   {"Sm", cat_Sm},
    {"Sc", cat_Sc}, {"Sk", cat_Sk}, {"So", cat_So}, {"Z", cat_Z},   {"Zs", cat_Zs}, {"Zl", cat_Zl},
    {"Zp", cat_Zp}, {"C", cat_C},   {"Cc", cat_Cc}, {"Cf", cat_Cf}, {"Co", cat_Co}, {"Cn", cat_Cn},
}};

// An inclusive range for one \p{Is...} block name.
struct NamedBlock {
    std::string_view name;
    char32_t first;
    char32_t last;
};

// The block names of XML Schema 1.0 with their spaces removed, including three pairs of
// synonyms; the ranges are those of that list, not of the current Unicode blocks.
constexpr std::array<NamedBlock, 116> kBlocks{{
    {"BasicLatin", 0x0000, 0x007F},
    {"Latin-1Supplement", 0x0080, 0x00FF},
    {"LatinExtended-A", 0x0100, 0x017F},
    {"LatinExtended-B", 0x0180, 0x024F},
    {"IPAExtensions", 0x0250, 0x02AF},
    {"SpacingModifierLetters", 0x02B0, 0x02FF},
    {"CombiningDiacriticalMarks", 0x0300, 0x036F},
    {"Greek", 0x0370, 0x03FF},
    {"GreekandCoptic", 0x0370, 0x03FF},
    {"Cyrillic", 0x0400, 0x04FF},
    {"CyrillicSupplement", 0x0500, 0x052F},
    {"Armenian", 0x0530, 0x058F},
    {"Hebrew", 0x0590, 0x05FF},
    {"Arabic", 0x0600, 0x06FF},
    {"Syriac", 0x0700, 0x074F},
    {"Thaana", 0x0780, 0x07BF},
    {"Devanagari", 0x0900, 0x097F},
    {"Bengali", 0x0980, 0x09FF},
    {"Gurmukhi", 0x0A00, 0x0A7F},
    {"Gujarati", 0x0A80, 0x0AFF},
    {"Oriya", 0x0B00, 0x0B7F},
    {"Tamil", 0x0B80, 0x0BFF},
    {"Telugu", 0x0C00, 0x0C7F},
    {"Kannada", 0x0C80, 0x0CFF},
    {"Malayalam", 0x0D00, 0x0D7F},
    {"Sinhala", 0x0D80, 0x0DFF},
    {"Thai", 0x0E00, 0x0E7F},
    {"Lao", 0x0E80, 0x0EFF},
    {"Tibetan", 0x0F00, 0x0FFF},
    {"Myanmar", 0x1000, 0x109F},
    {"Georgian", 0x10A0, 0x10FF},
    {"HangulJamo", 0x1100, 0x11FF},
    {"Ethiopic", 0x1200, 0x137F},
    {"Cherokee", 0x13A0, 0x13FF},
    {"UnifiedCanadianAboriginalSyllabics", 0x1400, 0x167F},
    {"Ogham", 0x1680, 0x169F},
    {"Runic", 0x16A0, 0x16FF},
    {"Tagalog", 0x1700, 0x171F},
    {"Hanunoo", 0x1720, 0x173F},
    {"Buhid", 0x1740, 0x175F},
    {"Tagbanwa", 0x1760, 0x177F},
    {"Khmer", 0x1780, 0x17FF},
    {"Mongolian", 0x1800, 0x18AF},
    {"Limbu", 0x1900, 0x194F},
    {"TaiLe", 0x1950, 0x197F},
    {"KhmerSymbols", 0x19E0, 0x19FF},
    {"PhoneticExtensions", 0x1D00, 0x1D7F},
    {"LatinExtendedAdditional", 0x1E00, 0x1EFF},
    {"GreekExtended", 0x1F00, 0x1FFF},
    {"GeneralPunctuation", 0x2000, 0x206F},
    {"SuperscriptsandSubscripts", 0x2070, 0x209F},
    {"CurrencySymbols", 0x20A0, 0x20CF},
    {"CombiningDiacriticalMarksforSymbols", 0x20D0, 0x20FF},
    {"CombiningMarksforSymbols", 0x20D0, 0x20FF},
    {"LetterlikeSymbols", 0x2100, 0x214F},
    {"NumberForms", 0x2150, 0x218F},
    {"Arrows", 0x2190, 0x21FF},
    {"MathematicalOperators", 0x2200, 0x22FF},
    {"MiscellaneousTechnical", 0x2300, 0x23FF},
    {"ControlPictures", 0x2400, 0x243F},
    {"OpticalCharacterRecognition", 0x2440, 0x245F},
    {"EnclosedAlphanumerics", 0x2460, 0x24FF},
    {"BoxDrawing", 0x2500, 0x257F},
    {"BlockElements", 0x2580, 0x259F},
    {"GeometricShapes", 0x25A0, 0x25FF},
    {"MiscellaneousSymbols", 0x2600, 0x26FF},
    {"Dingbats", 0x2700, 0x27BF},
    {"MiscellaneousMathematicalSymbols-A", 0x27C0, 0x27EF},
    {"SupplementalArrows-A", 0x27F0, 0x27FF},
    {"BraillePatterns", 0x2800, 0x28FF},
    {"SupplementalArrows-B", 0x2900, 0x297F},
    {"MiscellaneousMathematicalSymbols-B", 0x2980, 0x29FF},
    {"SupplementalMathematicalOperators", 0x2A00, 0x2AFF},
    {"CJKRadicalsSupplement", 0x2E80, 0x2EFF},
    {"KangxiRadicals", 0x2F00, 0x2FDF},
    {"IdeographicDescriptionCharacters", 0x2FF0, 0x2FFF},
    {"CJKSymbolsandPunctuation", 0x3000, 0x303F},
    {"Hiragana", 0x3040, 0x309F},
    {"Katakana", 0x30A0, 0x30FF},
    {"Bopomofo", 0x3100, 0x312F},
    {"HangulCompatibilityJamo", 0x3130, 0x318F},
    {"Kanbun", 0x3190, 0x319F},
    {"BopomofoExtended", 0x31A0, 0x31BF},
    {"KatakanaPhoneticExtensions", 0x31F0, 0x31FF},
    {"EnclosedCJKLettersandMonths", 0x3200, 0x32FF},
    {"CJKCompatibility", 0x3300, 0x33FF},
    {"CJKUnifiedIdeographsExtensionA", 0x3400, 0x4DBF},
    {"YijingHexagramSymbols", 0x4DC0, 0x4DFF},
    {"CJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {"YiSyllables", 0xA000, 0xA48F},
    {"YiRadicals", 0xA490, 0xA4CF},
    {"HangulSyllables", 0xAC00, 0xD7AF},
    {"HighSurrogates", 0xD800, 0xDB7F},
    {"HighPrivateUseSurrogates", 0xDB80, 0xDBFF},
    {"LowSurrogates", 0xDC00, 0xDFFF},
    {"PrivateUseArea", 0xE000, 0xF8FF},
    {"PrivateUse", 0xE000, 0xF8FF},
    {"CJKCompatibilityIdeographs", 0xF900, 0xFAFF},
    {"AlphabeticPresentationForms", 0xFB00, 0xFB4F},
    {"ArabicPresentationForms-A", 0xFB50, 0xFDFF},
    {"VariationSelectors", 0xFE00, 0xFE0F},
    {"CombiningHalfMarks", 0xFE20, 0xFE2F},
    {"CJKCompatibilityForms", 0xFE30, 0xFE4F},
    {"SmallFormVariants", 0xFE50, 0xFE6F},
    {"ArabicPresentationForms-B", 0xFE70, 0xFEFF},
    {"HalfwidthandFullwidthForms", 0xFF00, 0xFFEF},
    {"Specials", 0xFFF0, 0xFFFD},
    {"OldItalic", 0x10300, 0x1032F},
    {"Gothic", 0x10330, 0x1034F},
    {"Deseret", 0x10400, 0x1044F},
    {"ByzantineMusicalSymbols", 0x1D000, 0x1D0FF},
    {"MusicalSymbols", 0x1D100, 0x1D1FF},
    {"MathematicalAlphanumericSymbols", 0x1D400, 0x1D7FF},
    {"CJKUnifiedIdeographsExtensionB", 0x20000, 0x2A6DF},
    {"CJKCompatibilityIdeographsSupplement", 0x2F800, 0x2FA1F},
    {"Tags", 0xE0000, 0xE007F},
}};

// Colon, underscore and Alphabetic only. Digits, '-' and '.' are left out, so \i rejects them
// while \c accepts them.
bool is_name_start(char32_t c) {
    return c == U':' || c == U'_' || is_alphabetic(c);
}

// Every name start is also a name character. The test adds ASCII digits, '-', '.', N, the marks Mn
// and Mc, and the XML extenders.
bool is_name_char(char32_t c) {
    return is_name_start(c) || is_ascii_digit(c) || c == U'-' || c == U'.' || is_numeric(c) ||
           is_combining_mark(c) || in_spans(kExtenders, c);
}

// \w is Alphabetic, N or '_'. For example, '-' and ' ' are not word characters, and punctuation
// and symbols never are.
bool is_word(char32_t c) {
    return is_alphabetic(c) || is_numeric(c) || c == U'_';
}

// Exactly the four XML whitespace characters. U+00A0 and the other Zs members are not \s.
bool is_space(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

}  // namespace

// Each Not case returns the exact complement of its positive case, so \D is everything \d rejects,
// including non-ASCII digits.
bool escape_matches(Escape escape, char32_t c) {
    switch (escape) {
        case Escape::Digit:
            return is_ascii_digit(c);
        case Escape::NotDigit:
            return !is_ascii_digit(c);
        case Escape::Space:
            return is_space(c);
        case Escape::NotSpace:
            return !is_space(c);
        case Escape::Word:
            return is_word(c);
        case Escape::NotWord:
            return !is_word(c);
        case Escape::NameStart:
            return is_name_start(c);
        case Escape::NotNameStart:
            return !is_name_start(c);
        case Escape::NameChar:
            return is_name_char(c);
        case Escape::NotNameChar:
            return !is_name_char(c);
    }
    // Reached only for a value outside the named enumerators, and such a value matches nothing.
    return false;
}

// Two separate lookups fill one PropertyTest. PropertyTest::matches prefers test, so a block range
// is used only when no category name matched.
PropertyTest resolve_property(std::string_view name) {
    PropertyTest t;
    // The loop does not break early. The names are distinct, so at most one entry sets test.
    for (const NamedTest& n : kCategories)
        if (n.name == name) t.test = n.test;
    // Only names that start with "Is" reach the block table, after the prefix is removed. For
    // example, "IsBasicLatin" becomes "BasicLatin" and gives [0x0000, 0x007F].
    if (name.starts_with("Is")) {
        std::string_view block = name.substr(2);
        // Synonym names carry identical ranges, so it does not matter which of them matched.
        for (const NamedBlock& b : kBlocks) {
            if (b.name != block) continue;
            t.block_first = b.first;
            t.block_last = b.last;
        }
    }
    // For a name found in neither table, test stays null and the range stays [1, 0], which is
    // empty.
    return t;
}

}  // namespace pelvane::xml::xsd_regex
