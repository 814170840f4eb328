// End to end: text from the package (file names, CPL titles and annotations, invalid values that
// findings quote) reaches no output as a control or bidirectional formatting character, in any
// text report or the `cpl` command; Markdown rows and CSV records stay one line each, and the
// CSV and Markdown reports are alone on standard output.
#include "cli/tests/package_copy.hpp"
#include "cli/tests/run_binary.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::cli::outside_text_test {
namespace {

namespace fs = std::filesystem;
using testing::PackageCopy;
using testing::replace_in;
using testing::run_pelvane;
using testing::RunOptions;
using testing::source_path;

constexpr const char* kCplName = "CPL_67be5fc8-87f1-4172-8d52-819ca14c7a20.xml";
constexpr const char* kAudioName = "AUDIO_b285d8f3-0294-4207-8ea8-4f0b72314213.mxf";
constexpr const char* kPklName = "PKL_52f61ec0-1517-49b7-a8e2-941c0200c69a.xml";
constexpr const char* kCplId = "urn:uuid:67be5fc8-87f1-4172-8d52-819ca14c7a20";

struct Hostile {
    std::string name;
    std::string raw;
    std::string escaped;  // as the reports must write it
};

const std::vector<Hostile> kHostile = {
    {"Osc52ClipboardWrite", "\x1b]52;c;SGVsbG8=\x07", "\\u{1b}]52;c;SGVsbG8=\\u{7}"},
    {"ClearScreen", "\x1b[2J", "\\u{1b}[2J"},
    {"CarriageReturn", "over\rwrite", "over\\u{d}write"},
    {"LineFeed", "one\ntwo", "one\\u{a}two"},
    {"Bell", "ring\x07", "ring\\u{7}"},
    {"C1ControlSequenceIntroducer",
     "\xc2\x9b"
     "2J",
     "\\u{9b}2J"},
    {"C1OperatingSystemCommand",
     "\xc2\x9d"
     "0;t",
     "\\u{9d}0;t"},
    {"RightToLeftOverride",
     "a\xe2\x80\xae"
     "txt",
     "a\\u{202e}txt"},
};

// Only these may stand in an XML document, as character references; the others make the
// document unreadable, which must be reported just as safely.
bool allowed_in_xml(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return true;
}

// Every character as a character reference, so that CR survives the line-end handling.
std::string as_character_references(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += "&#x";
        std::ostringstream hex;
        hex << std::hex << code;
        out += hex.str() + ";";
        i += length;
    }
    return out;
}

// Where the text comes from, and which outputs must then show it, escaped.
enum class Entry { FileName, ContentTitle, Annotation, CplId, IssueDate };

struct EntryCase {
    Entry entry;
    std::string name;
    std::vector<std::string> shown_in;  // only for a text the document may hold
    // Outputs whose finding quotes the value in its own way where it holds CR or LF: collapsed
    // as XML white space, or quoted with \r and \n.
    std::vector<std::string> white_space_reworded_in = {};
    // Outputs where the value is quoted by an error message on standard error instead.
    std::vector<std::string> shown_on_error_in = {};
};

const std::vector<EntryCase> kEntries = {
    {Entry::FileName, "FileName", {"summary", "colour", "markdown", "csv"}},
    {Entry::ContentTitle, "ContentTitle", {"summary", "colour", "markdown", "cpl", "cpl-file"}},
    {Entry::Annotation, "Annotation", {"cpl", "cpl-file"}},
    {Entry::CplId,
     "CplId",
     {"summary", "colour", "markdown", "csv"},
     {"summary", "colour", "markdown", "csv"},
     {"cpl-file"}},
    {Entry::IssueDate,
     "IssueDate",
     {"summary", "colour", "markdown", "csv", "cpl", "cpl-file"},
     {"summary", "colour", "markdown", "csv"}},
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class HostilePackage {
  public:
    explicit HostilePackage(const std::string& tag) : copy_("outside-" + tag) {}

    void put(Entry entry, const std::string& text) const {
        const fs::path cpl = copy_.file(kCplName);
        const std::string refs = as_character_references(text);
        switch (entry) {
            case Entry::FileName:
                std::ofstream(copy_.file("extra" + text + ".mxf")) << "x";
                break;
            case Entry::ContentTitle:
                replace_in(cpl, "<ContentTitle>Untitled Project<", "<ContentTitle>T" + refs + "<");
                break;
            case Entry::Annotation:
                replace_in(cpl, "<Annotation>Untitled Project<", "<Annotation>A" + refs + "<");
                break;
            case Entry::CplId:
                replace_in(cpl, std::string("<Id>") + kCplId, "<Id>urn:uuid:" + refs);
                break;
            case Entry::IssueDate:
                replace_in(cpl, "<IssueDate>2024-09-30T13:25:04<",
                           "<IssueDate>2024-09-30T13:25:04" + refs + "<");
                break;
        }
    }
    // The audio asset renamed, and its asset-map Path with it, so that it is hashed under the
    // new name.
    void rename_audio(const std::string& name) const {
        fs::rename(copy_.file(kAudioName), copy_.file(name));
        replace_in(copy_.file("ASSETMAP.xml"), std::string("<Path>") + kAudioName + "<",
                   "<Path>" + as_character_references(name) + "<");
    }
    // The renamed audio asset made long enough to be hashed over several progress frames, its
    // packing-list size with it; its digest then no longer matches.
    void grow_audio(const std::string& name, std::uintmax_t size) const {
        fs::resize_file(copy_.file(name), size);
        replace_in(copy_.file(kPklName), "<Size>651208<", "<Size>" + std::to_string(size) + "<");
    }
    std::string path() const { return copy_.path(); }
    std::string cpl() const { return copy_.file(kCplName).string(); }

  private:
    PackageCopy copy_;
};

// The first character of the escaped set found in the text, or nothing. Line feeds are the
// layout's own (the tests count lines to catch forged ones); on a terminal, so are the colour,
// erase-line and cursor-up sequences.
std::optional<std::size_t> first_raw_control(const std::string& text, bool terminal) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') continue;
        if (b == 0x1b && terminal && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ';')) {
                ++end;
            }
            if (end < text.size() && (text[end] == 'm' || text[end] == 'K' || text[end] == 'A')) {
                i = end;
                continue;
            }
        }
        if (b < 0x20 || b == 0x7f) return i;
        const std::string_view rest = std::string_view(text).substr(i);
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(rest[k]); };
        if (b == 0xc2 && rest.size() > 1 && at(1) >= 0x80 && at(1) <= 0x9f) return i;
        if (rest.starts_with("\xd8\x9c")) return i;
        if (b == 0xe2 && rest.size() > 2 && at(1) == 0x80 &&
            (at(2) == 0x8e || at(2) == 0x8f || (at(2) >= 0xaa && at(2) <= 0xae))) {
            return i;
        }
        if (b == 0xe2 && rest.size() > 2 && at(1) == 0x81 && at(2) >= 0xa6 && at(2) <= 0xa9) {
            return i;
        }
    }
    return std::nullopt;
}

struct Output {
    std::string name;
    std::vector<std::string> args;  // after the package path
    bool terminal = false;
};

std::vector<Output> outputs(const HostilePackage& package) {
    const std::vector<std::string> validate = {"validate", package.path(), "--skip-hashes"};
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = validate;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    return {
        {"summary", validate},
        {"colour", validate, true},
        {"markdown", with({"-f", "markdown"})},
        {"csv", with({"-f", "csv"})},
        {"cpl", {"cpl", package.path()}},
        {"cpl-file", {"cpl", package.cpl()}},
    };
}

struct HostileCase {
    EntryCase entry;
    Hostile hostile;
};

std::vector<HostileCase> hostile_cases() {
    std::vector<HostileCase> cases;
    for (const auto& entry : kEntries) {
        for (const auto& hostile : kHostile) cases.push_back({entry, hostile});
    }
    return cases;
}

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.entry.name << "/" << c.hostile.name;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class OutsideText : public ::testing::TestWithParam<HostileCase> {};

std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_P(OutsideText, NeverReachesAnOutputRaw) {
    const HostileCase& c = GetParam();
    const HostilePackage package(c.entry.name + "-" + c.hostile.name);
    package.put(c.entry.entry, c.hostile.raw);
    // A line feed is let through by the raw-control scan, so a forged line shows only as one
    // more line than the same package holding the escaped form as plain text gives.
    const bool line_feed = c.hostile.raw.find('\n') != std::string::npos;
    std::optional<HostilePackage> twin;
    if (line_feed) {
        twin.emplace(c.entry.name + "-" + c.hostile.name + "-twin");
        twin->put(c.entry.entry, c.hostile.escaped);
    }
    const bool readable = c.entry.entry == Entry::FileName || allowed_in_xml(c.hostile.raw);
    const auto twin_outputs = twin ? outputs(*twin) : std::vector<Output>{};
    const auto hostile_outputs = outputs(package);
    for (std::size_t k = 0; k < hostile_outputs.size(); ++k) {
        const Output& output = hostile_outputs[k];
        RunOptions options;
        options.stdout_on_terminal = output.terminal;
        const auto result = run_pelvane(output.args, options);
        SCOPED_TRACE(output.name);
        for (const auto* stream : {&result.out, &result.err}) {
            const auto raw = first_raw_control(*stream, output.terminal && stream == &result.out);
            EXPECT_FALSE(raw.has_value()) << "at " << raw.value_or(0) << ":\n" << *stream;
            EXPECT_EQ(stream->find(c.hostile.raw), std::string::npos) << *stream;
        }
        if (twin) {
            const auto plain = run_pelvane(twin_outputs[k].args, options);
            EXPECT_EQ(line_count(result.out), line_count(plain.out)) << result.out;
            EXPECT_EQ(line_count(result.err), line_count(plain.err)) << result.err;
        }
        const bool reworded = contains(c.entry.white_space_reworded_in, output.name) &&
                              c.hostile.raw.find_first_of("\r\n") != std::string::npos;
        if (readable && !reworded && contains(c.entry.shown_in, output.name)) {
            EXPECT_NE(result.out.find(c.hostile.escaped), std::string::npos) << result.out;
        }
        if (readable && !reworded && contains(c.entry.shown_on_error_in, output.name)) {
            EXPECT_NE(result.err.find(c.hostile.escaped), std::string::npos) << result.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ByEntry, OutsideText, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) {
                             return info.param.entry.name + "_" + info.param.hostile.name;
                         });

// A hashed asset's name is written by the per-file digest lines (standard output for the
// summary, standard error for Markdown and CSV) and by the progress display on a terminal.
void PrintTo(const Hostile& h, std::ostream* out) {
    *out << h.name;
}

class HashedAssetName : public ::testing::TestWithParam<Hostile> {};

TEST_P(HashedAssetName, IsEscapedInDigestLinesAndProgress) {
    const Hostile& h = GetParam();
    const HostilePackage package("hashed-" + h.name);
    package.rename_audio("A" + h.raw + ".mxf");
    // What would start a line of its own if a line feed got through.
    const auto last_break = h.raw.rfind('\n');
    const std::string tail =
        last_break == std::string::npos ? std::string() : h.raw.substr(last_break + 1) + ".mxf";
    const std::string name = "A" + h.escaped + ".mxf";
    const struct {
        std::string name;
        std::vector<std::string> extra;
        bool terminal;
        bool digests_on_error;
    } runs[] = {
        {"summary", {}, false, false},
        {"markdown", {"-f", "markdown"}, false, true},
        {"csv", {"-f", "csv"}, false, true},
        {"progress", {}, true, false},  // last: the asset is grown for it
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Hashing 256 MiB outlasts the display's first frames even at a few GB/s.
        if (run.terminal) package.grow_audio("A" + h.raw + ".mxf", std::uintmax_t{256} << 20);
        std::vector<std::string> args = {"validate", package.path()};
        args.insert(args.end(), run.extra.begin(), run.extra.end());
        RunOptions options;
        // The progress display is drawn on standard error, and only when that is a terminal.
        options.stdout_on_terminal = run.terminal;
        options.stderr_on_terminal = run.terminal;
        const auto result = run_pelvane(args, options);
        for (const auto* stream : {&result.out, &result.err}) {
            const auto raw = first_raw_control(*stream, run.terminal && stream == &result.out);
            EXPECT_FALSE(raw.has_value()) << "at " << raw.value_or(0) << ":\n" << *stream;
            for (const auto& line : lines_of(*stream)) {
                EXPECT_FALSE(!tail.empty() && line.starts_with(tail)) << *stream;
            }
        }
        const std::string& digests = run.digests_on_error ? result.err : result.out;
        const std::string digest =
            name + " \u2014 " + (run.terminal ? "hash mismatch" : "SHA-1 verified");
        EXPECT_NE(digests.find(digest), std::string::npos) << digests;
        if (run.terminal) {
            // A pending or hashing row of the display names the file too.
            EXPECT_NE(result.out.find("\x1b[2K    " + name), std::string::npos) << result.out;
        }
    }
}

std::vector<Hostile> xml_hostiles() {
    std::vector<Hostile> out;
    for (const auto& h : kHostile) {
        if (allowed_in_xml(h.raw)) out.push_back(h);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(ByText, HashedAssetName, ::testing::ValuesIn(xml_hostiles()),
                         [](const auto& info) { return info.param.name; });

// A title written to look like the report's own lines stays on its heading line.
TEST(OutsideTextForgery, ATitleCannotAddReportLines) {
    const HostilePackage package("forged-title");
    replace_in(package.cpl(), "<ContentTitle>Untitled Project<",
               "<ContentTitle>T&#10;  ok  every asset verified&#10;&#10;valid&#10;<");
    const std::string escaped = "T\\u{a}  ok  every asset verified\\u{a}\\u{a}valid\\u{a}";
    for (const std::string format : {"summary", "markdown"}) {
        const auto result =
            run_pelvane({"validate", package.path(), "--skip-hashes", "-f", format});
        EXPECT_NE(result.out.find(escaped), std::string::npos) << result.out;
        for (const auto& line : lines_of(result.out)) {
            EXPECT_NE(line, "  ok  every asset verified") << result.out;
            EXPECT_NE(line, "T") << result.out;
        }
    }
    const auto cpl = run_pelvane({"cpl", package.path()});
    EXPECT_NE(cpl.out.find("Title: " + escaped + "\n"), std::string::npos) << cpl.out;
}

// The fields of RFC 4180 records; a quoted field may span lines there, so a record count that
// matches the line count shows that none does.
std::optional<std::vector<std::vector<std::string>>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool after_quote = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                after_quote = true;
            }
            continue;
        }
        if (c == ',' || c == '\n') {
            record.push_back(std::move(field));
            field.clear();
            after_quote = false;
            if (c == '\n') records.push_back(std::exchange(record, {}));
        } else if (c == '"' && field.empty() && !after_quote) {
            quoted = true;
        } else if (c == '"' || after_quote) {
            return std::nullopt;  // a quote inside an unquoted field, or text after a closing one
        } else {
            field += c;
        }
    }
    if (quoted || !field.empty() || !record.empty()) return std::nullopt;  // unterminated
    return records;
}

// Every hostile text at once, in every place, for the reports that are read by programs.
class AllHostile : public ::testing::Test {
  protected:
    AllHostile() : package_("all") {
        std::string joined;
        for (const auto& h : kHostile) {
            if (allowed_in_xml(h.raw)) joined += h.raw + "|\"";
        }
        package_.put(Entry::ContentTitle, joined);
        package_.put(Entry::IssueDate, joined);
        for (const auto& h : kHostile) package_.put(Entry::FileName, h.raw + "|\"");
    }
    HostilePackage package_;
};

TEST_F(AllHostile, CsvIsRfc4180WithTheHeaderFirstAndOneRecordPerLine) {
    const auto result = run_pelvane({"validate", package_.path(), "-f", "csv"});
    const auto records = parse_csv(result.out);
    ASSERT_TRUE(records.has_value()) << result.out;
    ASSERT_GT(records->size(), 1u);
    EXPECT_EQ(records->front(),
              (std::vector<std::string>{"severity", "code", "message", "cpl_id", "suggestion"}));
    EXPECT_EQ(records->size(), lines_of(result.out).size());
    for (const auto& record : *records) EXPECT_EQ(record.size(), 5u) << record[0];
    // The digest lines went to standard error, so the document starts with its header.
    EXPECT_NE(result.err.find(" verified ("), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(" verified ("), std::string::npos) << result.out;
}

TEST_F(AllHostile, MarkdownTableRowsStayOnOneLine) {
    const auto result = run_pelvane({"validate", package_.path(), "-f", "markdown"});
    EXPECT_TRUE(result.out.starts_with("# IMF Package Validation Report\n\n")) << result.out;
    EXPECT_NE(result.err.find(" verified ("), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(" verified ("), std::string::npos) << result.out;
    const auto lines = lines_of(result.out);
    const auto heading = std::find(lines.begin(), lines.end(), "## Validation Findings");
    ASSERT_NE(heading, lines.end()) << result.out;
    ASSERT_GT(lines.end() - heading, 3);
    std::size_t rows = 0;
    for (auto line = heading + 4; line != lines.end() && !line->empty(); ++line, ++rows) {
        // Severity, code and message: four unescaped bars, at both ends of the line.
        std::size_t bars = 0;
        for (std::size_t i = 0; i < line->size(); ++i) {
            if ((*line)[i] == '|' && (i == 0 || (*line)[i - 1] != '\\')) ++bars;
        }
        EXPECT_TRUE(line->starts_with("| ") && line->ends_with(" |")) << *line;
        EXPECT_EQ(bars, 4u) << *line;
    }
    EXPECT_GE(rows, kHostile.size()) << result.out;
    const auto separator = heading + 3;
    EXPECT_EQ(*separator, "|----------|------|---------|");
}

TEST_F(AllHostile, SummaryKeepsTheDigestLinesOnStandardOutput) {
    const auto result = run_pelvane({"validate", package_.path()});
    EXPECT_NE(result.out.find(" verified ("), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find(" verified ("), std::string::npos) << result.err;
}

// Messages on standard error quote what was typed, the paths met and document values; a line
// feed in any of them must not start a line that looks like the program's own.
TEST(OutsideTextOnStandardError, ErrorsAndParserMessagesAreEscaped) {
    const std::string forged = "\nError: forged";
    const std::string missing =
        fs::temp_directory_path() / ("pelvane-no-such-\x1b[2J" + forged + "\xc2\x9b");
    // A packing list the asset map declares, refused for its size, is warned about by name (a
    // C1 control and a line feed: no XML document can name a file with an escape character).
    const HostilePackage package("oversize");
    const std::string big_name = "big\xc2\x9b[2J" + forged + ".xml";
    const fs::path oversize = fs::path(package.path()) / big_name;
    std::ofstream(oversize) << "<";
    fs::resize_file(oversize, (std::uint64_t{1} << 30) + 1);
    replace_in(fs::path(package.path()) / "ASSETMAP.xml", "</AssetList>",
               "<Asset><Id>urn:uuid:0a6d1a4b-1d39-4cde-8e4c-000000000077</Id><PackingList>true"
               "</PackingList><ChunkList><Chunk><Path>big\xc2\x9b[2J&#xA;Error: forged.xml</Path>"
               "</Chunk></ChunkList></Asset></AssetList>");
    // A CPL read on its own whose invalid Id is quoted by the error's cause.
    const HostilePackage bad_id("forged-id");
    replace_in(bad_id.cpl(), std::string("<Id>") + kCplId, "<Id>urn:uuid:&#x9b;&#xa;Error: forged");
    const std::vector<std::vector<std::string>> runs = {
        {"validate", missing},
        {"cpl", missing},
        {"validate", missing, "-f", "\x1b]52;c;SGVsbG8=\x07" + forged},
        {"help", "\x1b[2J" + forged},
        {"\x1b[2J" + forged},
        {"validate", missing, "--\x1b[2J" + forged},
        {"validate", package.path(), "--skip-hashes"},
        {"cpl", package.path()},
        {"cpl", bad_id.cpl()},
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& args = runs[i];
        const auto result = run_pelvane(args);
        SCOPED_TRACE("run " + std::to_string(i));
        const auto raw = first_raw_control(result.err, false);
        EXPECT_FALSE(raw.has_value()) << result.err;
        const bool c1 = args.back() == bad_id.cpl() || args[1] == package.path();
        EXPECT_NE(result.err.find(c1 ? "\\u{9b}" : "\\u{1b}"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\\u{a}Error: forged"), std::string::npos) << result.err;
        for (const auto& line : lines_of(result.err)) {
            EXPECT_FALSE(line.starts_with("Error: forged")) << result.err;
        }
    }
}

}  // namespace
}  // namespace pelvane::cli::outside_text_test
