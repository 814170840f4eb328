/*
 * Tests the progress display's pure frame functions on worked inputs, then runs the display thread
 * against a temporary file, a pseudo-terminal, and the whole program on a pseudo-terminal. Helpers
 * strip colour escapes, count substrings and replay cursor moves, so the tests can check that
 * redraws stay inside the block and that the final erase returns the cursor to where the block
 * began. The frame tests depend on the call order of progress_frame: the first non-empty snapshot
 * draws nothing, the next fixes the line count, and later ones move up over it. The end-to-end
 * tests build a large sparse track file so that hashing usually lasts long enough for frames to be
 * drawn.
 */
#include "cli/progress_display.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/digest_step.hpp"
#include "cli/tests/run_binary.hpp"

namespace pelvane::cli {
namespace {

using validation::HashFileSnapshot;
using validation::HashFileStatus;

// These must match the grey and reset sequences that the display emits for empty cells.
const std::string kGrey = "\x1b[38;5;238m";
const std::string kReset = "\x1b[0m";

std::string cells(const char* cell, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += cell;
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from at + 1 counts overlapping matches too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The bar with every escape sequence removed: the cells as the user sees them.
std::string visible(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips from the escape to the next 'm', so it assumes every escape in the text is a
        // colour sequence, as in bars and glows.
        if (text[i] == '\x1b') {
            i = text.find('m', i);
            continue;
        }
        out += text[i];
    }
    return out;
}

TEST(Gradient, PassesThroughItsStops) {
    const Gradient g({{220, 38, 38}, {249, 115, 22}, {250, 204, 21}});
    EXPECT_EQ(g.at(0), (Rgb{220, 38, 38}));
    EXPECT_EQ(g.at(0.5), (Rgb{249, 115, 22}));
    EXPECT_EQ(g.at(1), (Rgb{250, 204, 21}));
    // 0.25 scales to 0.5 between the first two stops: 220/249 give 235, 38/115 give 77 and 38/22
    // give 30, each rounded half away from zero.
    EXPECT_EQ(g.at(0.25), (Rgb{235, 77, 30}));
    EXPECT_EQ(g.at(-3), g.at(0));
    EXPECT_EQ(g.at(7), g.at(1));
}

TEST(Gradient, GlowGivesOnePiecePerCharacterAndMoves) {
    const Gradient g({{0, 0, 0}, {0, 0, 0}});
    const std::string text = cells("\u2588", 10);
    // Ten cells give a glow period of 10 + 2 * 4 = 18, so frame 22 repeats frame 4. On black, the
    // centre's glow of 0.65 times 255 rounds to 166.
    const std::string a = glow_text(text, g, 4);
    EXPECT_EQ(count(a, kReset), 10u);
    EXPECT_EQ(visible(a), text);
    // With black stops only the glow lights a cell: at frame 4 the centre is on cell 0.
    EXPECT_TRUE(a.starts_with("\x1b[38;2;166;166;166m\u2588\x1b[0m")) << a;
    EXPECT_NE(glow_text(text, g, 5), a);
    // Frames repeat once the glow has crossed the text and its margins.
    EXPECT_EQ(glow_text(text, g, 4 + 18), a);
}

TEST(ProgressBar, FillByRatioAndStatus) {
    HashProgressView view;
    view.tick = 3;
    const struct {
        double ratio;
        bool verified;
        std::size_t filled;
    } cases[] = {{0.5, false, 10}, {0.0, false, 0},  {0.04, false, 0}, {0.999, false, 19},
                 {1.0, false, 20}, {2.5, false, 20}, {1.0, true, 20},  {0.5, true, 10}};
    // Filled cells are the floor of 20 times the ratio, clamped to 20: 0.04 gives 0, 0.999 gives
    // 19 and 2.5 gives 20.
    for (const auto& c : cases) {
        const std::string bar = render_progress_bar(view, c.ratio, c.verified);
        EXPECT_EQ(visible(bar), cells("\u2588", c.filled) + cells("\u2591", 20 - c.filled))
            << c.ratio;
        EXPECT_TRUE(bar.ends_with(kGrey + cells("\u2591", 20 - c.filled) + kReset)) << c.ratio;
    }
    EXPECT_EQ(render_progress_bar(view, 0, false), kGrey + cells("\u2591", 20) + kReset);
    // A full verified bar still ends with an empty grey pair.
    EXPECT_EQ(render_progress_bar(view, 1, true),
              "\x1b[32m" + cells("\u2588", 20) + kReset + kGrey + kReset);
}

TEST(ProgressBar, GlowTravelsFromTheRightEndLeftwards) {
    // These are the same stops as HashProgressView's defaults, so the bar at tick 7 can be rebuilt
    // from glow_text.
    const Gradient g({{220, 38, 38}, {249, 115, 22}, {250, 204, 21}});
    HashProgressView view;
    view.tick = 7;
    const std::string bar = render_progress_bar(view, 0.5, false);
    // The filled cells are the glow of the reversed cells, written back in reverse order.
    std::vector<std::string> pieces;
    const std::string glowing = glow_text(cells("\u2588", 10), g, 7);
    for (std::size_t at = 0; at < glowing.size();) {
        const std::size_t end = glowing.find(kReset, at);
        pieces.push_back(glowing.substr(at, end - at));
        at = end + kReset.size();
    }
    std::string expected;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) expected += *it + kReset;
    EXPECT_EQ(bar, expected + kGrey + cells("\u2591", 10) + kReset);
}

TEST(NameColumn, CutsLongNamesAndPadsShortOnes) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // At width 30 the cut keeps the first 14 and the last 15 characters around the ellipsis.
    EXPECT_EQ(name_column(forty, 30), "abcdefghijklmn\u2026z0123456789ABCD");
    EXPECT_EQ(name_column(forty, 30), forty.substr(0, 14) + "\u2026" + forty.substr(25));
    const std::string thirty(30, 'n');
    EXPECT_EQ(name_column(thirty, 30), thirty);
    EXPECT_EQ(name_column("a.mxf", 30), "a.mxf" + std::string(25, ' '));
    // Counted in characters, not bytes.
    EXPECT_EQ(name_column("\u00e9t\u00e9.mxf", 30), "\u00e9t\u00e9.mxf" + std::string(23, ' '));
    const std::string accented = cells("\u00e9", 31);
    // 31 two-byte characters: the cut is made by characters, never inside a sequence.
    EXPECT_EQ(name_column(accented, 30), cells("\u00e9", 14) + "\u2026" + cells("\u00e9", 15));
}

TEST(ProgressHeader, PercentAndMegabytes) {
    const struct {
        std::vector<HashFileSnapshot> entries;
        const char* text;
    } cases[] = {
        {{{"a", 0, 0, HashFileStatus::Pending}}, "\x1b[2K  hashing  0% 0/0MB\n"},
        {{{"a", 512 * 1024, 1024 * 1024, HashFileStatus::Hashing},
          {"b", 1024 * 1024, 2 * 1024 * 1024, HashFileStatus::Hashing}},
         "\x1b[2K  hashing  50% 2/3MB\n"},
        {{{"a", 2 * 1024 * 1024 + 1, 2 * 1024 * 1024, HashFileStatus::Hashing}},
         "\x1b[2K  hashing  100% 2/2MB\n"},
        {{{"a", 999, 1000, HashFileStatus::Hashing}}, "\x1b[2K  hashing  99% 0/0MB\n"},
        // 2.5 MiB rounds to the even 2.
        {{{"a", 5 * 512 * 1024, 7 * 512 * 1024, HashFileStatus::Hashing}},
         "\x1b[2K  hashing  71% 2/4MB\n"},
    };
    // Worked cases: 1.5 of 3 MiB is 50%, with 1.5 MiB shown as 2. 2 MiB + 1 of 2 MiB is capped at
    // 100%. 999 of 1000 bytes truncates to 99%, and under half a MiB shows 0. 2.5 of 3.5 MiB is
    // 71.4%, shown as 71, with 3.5 MiB shown as 4.
    for (const auto& c : cases) EXPECT_EQ(progress_header(c.entries), c.text);
}

TEST(ProgressFrame, WaitsOneTickThenDrawsAndRedrawsInPlace) {
    HashProgressView view;
    // Tick 1 with an empty snapshot draws nothing and leaves first_frame set.
    EXPECT_EQ(progress_frame(view, {}), "");
    std::vector<HashFileSnapshot> snap = {
        {"pending.xml", 0, 100, HashFileStatus::Pending},
        {"hashing.mxf", 0, 2048, HashFileStatus::Hashing},
    };
    EXPECT_EQ(progress_frame(view, snap), "");  // first non-empty snapshot is only waited over
    EXPECT_FALSE(view.line_count.has_value());

    const std::string first = progress_frame(view, snap);
    // Three turns so far; the block is the header plus two files.
    EXPECT_EQ(view.tick, 3u);
    ASSERT_EQ(view.line_count, 3u);
    // Names are padded to 30 (11 characters plus 19 spaces) and sizes right-aligned in 8. The
    // hashing file's 0 of 2048 bytes gives an all-grey bar.
    const std::string expected_first =
        "\x1b[2K  hashing  0% 0/0MB\n"
        "\x1b[2K    pending.xml" +
        std::string(19, ' ') + " " + "    100B\n" + "\x1b[2K    hashing.mxf" +
        std::string(19, ' ') + " " + "     2KB " + kGrey + cells("\u2591", 20) + kReset + "\n";
    EXPECT_EQ(first, expected_first);

    // Later frames go back up the block; entries registered after the first frame are not
    // shown, and the verified and failed marks appear.
    snap[0].status = HashFileStatus::Verified;
    snap[0].bytes_done = 100;
    snap[1].status = HashFileStatus::Failed;
    snap.push_back({"late.mxf", 0, 1, HashFileStatus::Pending});
    const std::string second = progress_frame(view, snap);
    // \x1b[3A moves up over the three fixed lines; late.mxf would need a fourth line.
    EXPECT_TRUE(second.starts_with("\x1b[3A\x1b[2K  hashing  ")) << second;
    EXPECT_NE(second.find("\x1b[2K  \x1b[32m\u2713\x1b[0m pending.xml"), std::string::npos);
    EXPECT_NE(second.find("\x1b[2K  \x1b[31m\u2717\x1b[0m hashing.mxf"), std::string::npos);
    EXPECT_EQ(second.find("late.mxf"), std::string::npos);
    EXPECT_EQ(count(second, "\n"), 3u);
}

TEST(ProgressFrame, FileNamesAreEscapedBeforeTheyAreCut) {
    HashProgressView view;
    const std::vector<HashFileSnapshot> snap = {
        {"\x1b]52;c;SGVsbG8=\x07\x1b[2J\r\n\xc2\x9b\xe2\x80\xae-0123456789.mxf", 0, 1,
         HashFileStatus::Pending}};
    progress_frame(view, snap);
    // The second call is the first drawn frame.
    const std::string frame = progress_frame(view, snap);
    // The escaped name is cut like any other: its first 14 characters, the ellipsis and the last
    // 15.
    EXPECT_NE(frame.find("\x1b[2K    \\u{1b}]52;c;SG\u2026-0123456789.mxf "), std::string::npos)
        << frame;
    // Only the frame's own sequences and line ends remain.
    std::string rest = frame;
    // After the frame's own clear-line sequences and newlines are removed, no escape, bell,
    // carriage return, line feed or that two-byte sequence from the name may remain.
    for (const std::string own : {"\x1b[2K", "\n"}) {
        for (std::size_t at; (at = rest.find(own)) != std::string::npos;)
            rest.erase(at, own.size());
    }
    EXPECT_EQ(rest.find_first_of("\x1b\x07\r\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("\xc2\x9b"), std::string::npos) << rest;
}

TEST(ProgressFrame, FirstSnapshotEmptyAndShrinkingSnapshot) {
    HashProgressView view;
    const std::vector<HashFileSnapshot> one = {{"a", 0, 1, HashFileStatus::Pending}};
    // An empty first snapshot returns before first_frame is touched. So the first call with one
    // entry is the skipped one, the next draws without moving up, and only the one after goes up
    // the 2 lines of header and file.
    progress_frame(view, {});
    progress_frame(view, one);
    EXPECT_FALSE(progress_frame(view, one).starts_with("\x1b[2A"));
    EXPECT_TRUE(progress_frame(view, one).starts_with("\x1b[2A"));
}

TEST(ProgressFrame, MissingEntriesAreBlankLines) {
    HashProgressView view;
    // Presetting line_count and first_frame makes this turn a redraw of a 4-line block: the
    // header, one file and two cleared blank lines.
    view.line_count = 4;
    view.first_frame = false;
    const std::string frame = progress_frame(view, {{"a", 0, 1, HashFileStatus::Pending}});
    EXPECT_TRUE(frame.ends_with("\x1b[2K\n\x1b[2K\n"));
    EXPECT_EQ(count(frame, "\n"), 4u);
}

TEST(ProgressFrame, NeverTallerThanTheTerminal) {
    HashProgressView view;
    view.max_lines = 5;
    std::vector<HashFileSnapshot> many(50, {"f", 0, 1, HashFileStatus::Pending});
    progress_frame(view, many);
    // The height is min(50 + 1, 5) = 5: the header and four files.
    EXPECT_EQ(count(progress_frame(view, many), "\n"), 5u);
    EXPECT_EQ(view.line_count, 5u);
}

TEST(ProgressFrame, NothingOnATerminalNarrowerThanAFileLine) {
    const std::vector<HashFileSnapshot> one = {{"a", 0, 1, HashFileStatus::Pending}};
    // A file line needs 64 columns and the check wants strictly more, so 64 draws nothing.
    // line_count is never fixed, and erase has nothing to clear.
    for (const std::size_t columns : {std::size_t{40}, std::size_t{64}}) {
        HashProgressView view;
        view.columns = columns;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(progress_frame(view, one), "") << columns;
        EXPECT_FALSE(view.line_count.has_value());
        EXPECT_EQ(erase_progress(view), "");
    }
    HashProgressView wide;
    wide.columns = 65;
    progress_frame(wide, one);
    EXPECT_NE(progress_frame(wide, one), "");
}

TEST(EraseProgress, ErasesExactlyTheDrawnLines) {
    HashProgressView view;
    EXPECT_EQ(erase_progress(view), "");  // nothing drawn: earlier terminal output is kept
    view.line_count = 3;
    EXPECT_EQ(erase_progress(view), "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K");
}

TEST(ProgressDisplay, StopsWithoutALastFrameAndErasesWhatItDrew) {
    auto tracker = std::make_shared<validation::HashProgressTracker>();
    tracker->register_file("a.mxf", 10);
    // A temporary file is not a terminal, so the display keeps its unbounded limits.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        ProgressDisplay display(tracker, out);
        // Wait for the first drawn frame, however slowly the machine runs.
        struct stat info {};
        // Polls every 10 ms for up to 3000 turns, until something has been written.
        for (int i = 0; i < 3000 && (::fstat(::fileno(out), &info) != 0 || info.st_size == 0);
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        display.finish();
    }
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        text.append(buffer, n);
    std::fclose(out);
    // Frames were drawn (the first non-empty snapshot is skipped), then erased: two lines up.
    EXPECT_NE(text.find("a.mxf"), std::string::npos);
    // One file plus the header gives two up-and-clear pairs.
    EXPECT_TRUE(text.ends_with("\x1b[1A\x1b[2K\x1b[1A\x1b[2K"));
}

// The rows a terminal's cursor visits for the block's sequences, from the row where the block
// starts: the lowest and highest rows reached and the row the cursor ends on.
struct CursorTrace {
    int lowest = 0;
    int highest = 0;
    int last = 0;
};

// A newline counts one row down and a CSI ending in A counts its number up. Other recognised CSI
// sequences move nothing, and an unterminated one ends the trace.
CursorTrace trace_cursor(const std::string& text) {
    CursorTrace trace;
    int row = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++row;
        } else if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            const std::size_t end = text.find_first_of("ABCDHJKm", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'A') row -= std::stoi(text.substr(i + 2, end - i - 2));
            i = end;
        }
        trace.lowest = std::min(trace.lowest, row);
        trace.highest = std::max(trace.highest, row);
    }
    trace.last = row;
    return trace;
}

TEST(ProgressDisplay, RedrawsInPlaceOnATerminalAndErasesOnlyItsBlock) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 4;  // room for the header and two files
    size.ws_col = 120;
    // openpty sets the window size, so the display's ioctl sees 4 rows and limits the block to 3
    // lines.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::FILE* out = ::fdopen(slave, "w");
    ASSERT_NE(out, nullptr);

    std::mutex mutex;
    std::string text;
    // Drained all along, so the display never waits on a full terminal buffer.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
            const std::lock_guard lock(mutex);
            text.append(buffer, static_cast<std::size_t>(n));
        }
    });
    // Copies under the lock, since the reader thread keeps appending.
    const auto received = [&] {
        const std::lock_guard lock(mutex);
        return text;
    };

    auto tracker = std::make_shared<validation::HashProgressTracker>();
    // The header reads 50%: 10 + 1 MiB done of 10 + 2 MiB, shown as 1/2MB.
    const auto done = tracker->register_file("done.mxf", 10);
    done.add_bytes(10);
    done.set_status(HashFileStatus::Verified);
    const auto half = tracker->register_file("half.mxf", 2 * 1024 * 1024);
    half.set_status(HashFileStatus::Hashing);
    half.add_bytes(1024 * 1024);
    // Registered before the display starts, so the block's last line is taken by half.mxf and
    // c.mxf falls beyond it.
    for (const char* name : {"c.mxf", "d.mxf", "e.mxf"}) tracker->register_file(name, 0);
    {
        ProgressDisplay display(tracker, out);
        // Two drawn frames, however slowly the machine runs, while entries keep changing and
        // arriving as they do during the digest phase.
        for (int i = 0; i < 3000 && count(received(), "\x1b[3A") < 1; ++i) {
            half.add_bytes(1);
            tracker->register_file("late.mxf", 0).set_status(HashFileStatus::Hashing);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        display.finish();
    }
    // Closing the slave side ends the reader's read loop.
    std::fclose(out);
    reader.join();
    ::close(master);

    // The terminal turns each line feed into a carriage return and a line feed.
    std::string seen = received();
    for (std::size_t at; (at = seen.find("\r\n")) != std::string::npos;) seen.erase(at, 1);
    ASSERT_GE(count(seen, "\x1b[3A"), 1u) << seen;
    EXPECT_TRUE(
        seen.starts_with("\x1b[2K  hashing  50% 1/2MB\n\x1b[2K  \x1b[32m\u2713\x1b[0m "
                         "done.mxf"))
        << seen;
    EXPECT_NE(seen.find("\x1b[2K    half.mxf"), std::string::npos);
    EXPECT_EQ(seen.find("c.mxf"), std::string::npos);
    EXPECT_EQ(seen.find("late.mxf"), std::string::npos);
    const std::string erase = "\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K";
    EXPECT_TRUE(seen.ends_with("\n" + erase)) << seen;
    // Never above the block, never below its three lines, and back at its first line.
    const CursorTrace trace = trace_cursor(seen);
    // Row 0 is the block's first line; row 3 is below its last line, where each frame ends.
    EXPECT_EQ(trace.lowest, 0);
    EXPECT_EQ(trace.highest, 3);
    EXPECT_EQ(trace.last, 0);
}

// The digest step with its display on: result lines and findings are those of the phase, and
// whatever the display drew is erased.
TEST(DigestStep, DisplayAndWorkersShareTheTrackerThenOnlyResultsRemain) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("pelvane-digest-step-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    validation::DigestPhaseInput input;
    const auto add = [&](const std::string& id, std::size_t bytes, bool correct) {
        // Each file is filled with a letter picked by its index, so their digests differ.
        const std::string content(bytes, static_cast<char>('a' + input.assets.size() % 26));
        const std::filesystem::path path = dir / (id + ".mxf");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
        unsigned int n = 0;
        EVP_Digest(content.data(), content.size(), digest.data(), &n, EVP_sha1(), nullptr);
        digest.resize(n);
        // Flipping the first byte of large2's expected SHA-1 makes it the only mismatch.
        if (!correct) digest[0] ^= 0xFF;
        input.paths[id] = path;
        input.assets.push_back(
            {id, std::nullopt, bytes, validation::DigestAlgorithm::Sha1, digest});
    };
    for (int i = 0; i < 60; ++i) add("small" + std::to_string(i), 64 * 1024, true);
    // 60 small files plus 4 large ones make 64 in all, matching the summary's 63/64.
    for (int i = 0; i < 4; ++i) add("large" + std::to_string(i), 3 * 1024 * 1024, i != 2);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto findings = run_digest_step(input, {4, true, stdout, false, false});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(dir);

    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "FILE-HASH-ERROR");
    EXPECT_TRUE(findings[0].message.starts_with("Hash mismatch for large2 "))
        << findings[0].message;
    EXPECT_TRUE(out.starts_with("  ok  small0.mxf \u2014 SHA-1 verified (64KB)\n")) << out;
    EXPECT_TRUE(
        out.ends_with("  FAIL  large2.mxf \u2014 hash mismatch (3MB)\n"
                      "  ok  large3.mxf \u2014 SHA-1 verified (3MB)\n"
                      "  FAIL  63/64 verified, 1 failed\n"))
        << out;
    // No escape sequence reaches standard output; the drawing shows up only in the captured
    // standard error.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    // However many frames the machine had time for, the block is gone and nothing above it was
    // touched.
    const CursorTrace trace = trace_cursor(err);
    EXPECT_EQ(trace.lowest, 0) << err;
    EXPECT_EQ(trace.last, 0) << err;
}

// Runs the program with standard output and standard error on one terminal, as a user sees
// it, and returns its exit status and what the terminal received (line feeds as written).
std::pair<int, std::string> run_on_terminal(const std::vector<std::string>& args) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 120;
    int master = -1;
    // forkpty gives the child a new terminal of 24 rows and 120 columns as its standard streams.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return {-1, {}};
    // In the child, colour is left on, and standard input comes from /dev/null.
    if (pid == 0) {
        ::unsetenv("NO_COLOR");
        ::setenv("TERM", "xterm", 1);
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        std::string binary = testing::pelvane_binary();
        std::vector<char*> argv = {binary.data()};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    std::string text;
    char buffer[65536];
    // Reads until the child's side closes and read stops returning data.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    // A signal or any other abnormal end reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A package whose track file is large enough that hashing it usually outlasts the display's
// first frames (a sparse file, so it costs no disk).
class LargeTrackPackage {
  public:
    LargeTrackPackage()
        : dir_(std::filesystem::temp_directory_path() /
               ("pelvane-progress-e2e-" + std::to_string(::getpid()))) {
        namespace fs = std::filesystem;
        // Removes anything left at this path from an earlier run with the same process id before
        // copying.
        fs::remove_all(dir_);
        fs::copy(testing::source_path("examples/sample-imp"), dir_);
        constexpr std::uint64_t kTrackSize = std::uint64_t{512} << 20;
        fs::resize_file(dir_ / "ST2067-203_audio_track_file__compliant.mxf", kTrackSize);
        const fs::path pkl = dir_ / "PKL_15e778c6-e524-4425-bc55-55ca602d84f9.xml";
        std::string text;
        {
            std::ifstream in(pkl, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The packing list's Size is rewritten to the new length while its hash is left as it was,
        // so the track is reported as a 512MB hash mismatch. If the text is not found, the list is
        // left unchanged.
        const std::string old_size = "<Size>366872</Size>";
        const std::size_t at = text.find(old_size);
        if (at != std::string::npos) {
            text.replace(at, old_size.size(), fmt::format("<Size>{}</Size>", kTrackSize));
        }
        std::ofstream(pkl, std::ios::binary) << text;
    }
    ~LargeTrackPackage() {
        std::error_code ignored;
        // Uses the error_code overload, so cleanup never throws from the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string path() const { return dir_.string(); }

  private:
    std::filesystem::path dir_;
};

TEST(ProgressDisplayE2e, ValidateDrawsTheBlockOnATerminalAndErasesItBeforeTheResults) {
    // The package is removed by its destructor even when an assertion ends the test early.
    const LargeTrackPackage package;
    const auto [status, screen] = run_on_terminal({"validate", package.path(), "--exit-zero"});
    EXPECT_EQ(status, 0) << screen;
    // Everything before the first result line is the progress block.
    const std::size_t results = screen.find("  \x1b[32mok\x1b[0m  CPL_");
    ASSERT_NE(results, std::string::npos) << screen;
    EXPECT_NE(screen.find("  \x1b[31mFAIL\x1b[0m  ST2067-203_audio_track_file__compliant.mxf "
                          "\u2014 hash mismatch (512MB)\n",
                          results),
              std::string::npos)
        << screen;
    // A machine fast enough to hash the file before the first frame draws no block; otherwise
    // the first frame starts at the block's top, every later one goes back up its three lines,
    // and the erase leaves the cursor where the block began, for the result lines.
    const std::string block = screen.substr(0, results);
    if (!block.empty()) {
        EXPECT_TRUE(block.starts_with("\x1b[2K  hashing  ")) << block;
        // The first frame does not move up, so each later frame adds one \x1b[3A.
        EXPECT_EQ(count(block, "\x1b[3A"), count(block, "hashing") - 1) << block;
        EXPECT_TRUE(block.ends_with("\x1b[1A\x1b[2K\x1b[1A\x1b[2K\x1b[1A\x1b[2K")) << block;
    }
    const CursorTrace trace = trace_cursor(block);
    EXPECT_EQ(trace.lowest, 0);
    EXPECT_LE(trace.highest, 3);
    EXPECT_EQ(trace.last, 0);
}

TEST(ProgressDisplayE2e, NoBlockWhenStandardErrorIsNoTerminal) {
    const LargeTrackPackage package;
    testing::RunOptions options;
    // Only standard output is a terminal here, so the results are coloured but no block is drawn
    // on standard error.
    options.stdout_on_terminal = true;
    const auto result = testing::run_pelvane({"validate", package.path(), "--exit-zero"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("  \x1b[31mFAIL\x1b[0m  ST2067-203_audio_track_file__compliant.mxf"),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace pelvane::cli
