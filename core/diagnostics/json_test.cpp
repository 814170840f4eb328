// The shared pretty JSON writer against Python's json.dumps, and lossy UTF-8 conversion.
#include "core/diagnostics/json.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "core/diagnostics/python_json_for_test.hpp"

namespace pelvane::diagnostics {
namespace {

using nlohmann::ordered_json;

// Keys keep insertion order ("b" before "a"), empty containers stay inline even when nested, and
// the text ends at the closing brace with no newline.
TEST(PrettyJsonTest, LayoutOfNestedAndEmptyContainers) {
    ordered_json value = ordered_json::object();
    value["b"] = ordered_json::array({1, "x", nullptr, true});
    value["a"] = ordered_json::object();
    value["c"] = ordered_json::array();
    value["d"] = ordered_json::object({{"k", ordered_json::array({ordered_json::object()})}});
    EXPECT_EQ(to_pretty_json(value),
              "{\n"
              "  \"b\": [\n"
              "    1,\n"
              "    \"x\",\n"
              "    null,\n"
              "    true\n"
              "  ],\n"
              "  \"a\": {},\n"
              "  \"c\": [],\n"
              "  \"d\": {\n"
              "    \"k\": [\n"
              "      {}\n"
              "    ]\n"
              "  }\n"
              "}");
    EXPECT_EQ(to_pretty_json(ordered_json::array()), "[]");
    EXPECT_EQ(to_pretty_json("x"), "\"x\"");
}

// Only quote, backslash and control bytes are escaped: '/' and 0x7f pass through, well-formed
// multi-byte text is copied, ill-formed bytes become replacements, and an embedded NUL needs an
// explicit length to get into the std::string at all.
TEST(PrettyJsonTest, StringEscapesAndInvalidUtf8) {
    struct Case {
        std::string text;
        std::string_view json;
    };
    const Case cases[] = {
        {"quote\" back\\ slash/", R"("quote\" back\\ slash/")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8E\xAC \xE2\x80\xA8",
         "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8E\xAC \xE2\x80\xA8\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},  // truncated sequence: one replacement
        {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong: one per byte
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_pretty_json(c.text), c.json) << c.json;
}

// Floats use the shortest digits that read back the same, so 23.976023976023978 keeps all
// seventeen; the switch to exponent form falls between 1e15 and 1e16 and between 0.0001 and
// 0.00001.
TEST(PrettyJsonTest, FloatsInPythonReprForm) {
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {100.0, "100.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.25e17, "1.25e+17"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {23.976023976023978, "23.976023976023978"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_pretty_json(c.value), c.text);
}

// Python reads our output and writes it again with the same settings, so equal bytes mean layout,
// escapes and number forms agree; without python3 the test is skipped, and a parse failure stops
// it before the comparison.
TEST(PrettyJsonTest, MatchesPythonByteForByte) {
    ordered_json value = ordered_json::object();
    value["ints"] = ordered_json::array({0, -1, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::uint64_t>::max()});
    value["floats"] = ordered_json::array({0.1, -2.5e-7, 1e22, 3.0, 123456789.125, 1e-4});
    // The trailing ill-formed byte is replaced on our side, so Python is handed well-formed UTF-8
    // and keeps the replacement as it is.
    value["text"] = "tab\t \"q\" \\ \x01 \x7f caf\xC3\xA9 \xF0\x9F\x8E\xAC \xE2\x80\xA8 bad\xC0";
    value["nested"] = ordered_json::object(
        {{"empty_list", ordered_json::array()},
         {"empty_map", ordered_json::object()},
         {"deep", ordered_json::array({ordered_json::array({ordered_json::array()}), nullptr})}});
    // A key with multi-byte text and a quote checks that keys are escaped the same way as values.
    value["z\xC3\xBC\"key"] = false;
    const std::string ours = to_pretty_json(value);
    const auto python = testing::python_pretty(ours);
    if (!python.available) GTEST_SKIP() << "python3 not available";
    ASSERT_EQ(python.exit_status, 0) << "python3 rejected the JSON text";
    EXPECT_EQ(ours, python.output);
}

// A sequence cut short at the end is one maximal subpart and one replacement, while bytes that
// cannot begin a valid sequence are each replaced on their own, as the two- and four-byte cases
// show.
TEST(Utf8LossyTest, ReplacesMaximalSubparts) {
    EXPECT_EQ(to_utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    EXPECT_EQ(to_utf8_lossy("\xF0\x9F\x8E"), "\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(to_utf8_lossy("\xF4\x90\x80\x80"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // Only the ill-formed byte in the path is replaced; the separator and the rest of the name are
    // kept.
    EXPECT_EQ(path_to_utf8_lossy(std::filesystem::path("dir/\xFFname.mxf")),
              "dir/\xEF\xBF\xBDname.mxf");
}

}  // namespace
}  // namespace pelvane::diagnostics
