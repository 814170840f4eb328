// Progress frames: fixed ANSI sequences, 24-bit colour for the glowing bar, grey 238 for the
// empty cells.
#include "cli/progress_display.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/validation/format_size.hpp"
#include "xml/quote.hpp"

namespace pelvane::cli {
namespace {

using validation::HashFileSnapshot;
using validation::HashFileStatus;

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kFilled = "\u2588";
constexpr std::string_view kEmpty = "\u2591";
// The glow reaches cells fewer than 4 away from its centre. At the centre a cell moves 65% of the
// way to white; for example 0 becomes lround(165.75) = 166.
constexpr std::size_t kGlowHalfWidth = 4;
constexpr double kGlowStrength = 0.65;

// Byte length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    // Bytes below 0xC0, continuation bytes included, each count as one character, so malformed
    // text still advances.
    return 1;
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        // Clamped to the bytes left, so a sequence cut short at the end gives a shorter piece
        // instead of reading past the view.
        const std::size_t n =
            std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string repeat(std::string_view cell, std::size_t count) {
    std::string out;
    out.reserve(cell.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.append(cell);
    return out;
}

std::string grey(std::size_t empty_cells) {
    // Emits the colour and the reset even for zero cells, which the tests expect as a trailing
    // empty pair.
    return fmt::format("\x1b[38;5;238m{}\x1b[0m", repeat(kEmpty, empty_cells));
}

std::uint8_t mix(std::uint8_t from, std::uint8_t to, double amount) {
    // The difference is taken in int and may be negative. For amount in [0, 1] the result stays
    // between from and to.
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * amount));
}

}  // namespace

Gradient::Gradient(std::vector<Rgb> stops) : stops_(std::move(stops)) {
    // An empty stop list becomes a single white stop, so at() always has a front and a back.
    if (stops_.empty()) stops_.push_back(Rgb{255, 255, 255});
}

Rgb Gradient::at(double position) const {
    // The negated test also sends NaN to the first stop.
    if (stops_.size() == 1 || !(position > 0)) return stops_.front();
    if (position >= 1) return stops_.back();
    const double scaled = position * static_cast<double>(stops_.size() - 1);
    // A position inside (0, 1) gives an index of at most size - 2, so index + 1 is in range. With
    // three stops, 0.25 scales to 0.5 and mixes the first two stops halfway: 220 and 249 give
    // lround(234.5) = 235.
    const auto index = static_cast<std::size_t>(scaled);
    const double local = scaled - static_cast<double>(index);
    const Rgb& a = stops_[index];
    const Rgb& b = stops_[index + 1];
    return Rgb{mix(a.r, b.r, local), mix(a.g, b.g, local), mix(a.b, b.b, local)};
}

std::string glow_text(std::string_view text, const Gradient& gradient, std::uint64_t frame) {
    const std::vector<std::string_view> chars = characters(text);
    const std::size_t n = chars.size();
    // The glow's centre enters before the first character and leaves after the last.
    const std::uint64_t period = n + 2 * kGlowHalfWidth;
    // Example: 10 characters give a period of 18. Frame 4 puts the centre on character 0, frame 0
    // four cells before it, and frame 17 four cells past the last.
    const double centre = static_cast<double>(frame % period) - static_cast<double>(kGlowHalfWidth);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const double position = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        const Rgb base = gradient.at(position);
        const double distance = std::abs(static_cast<double>(i) - centre);
        const double glow =
            kGlowStrength * std::max(0.0, 1.0 - distance / static_cast<double>(kGlowHalfWidth));
        const Rgb c{mix(base.r, 255, glow), mix(base.g, 255, glow), mix(base.b, 255, glow)};
        out += fmt::format("\x1b[38;2;{};{};{}m{}", c.r, c.g, c.b, chars[i]);
        out += kReset;
    }
    return out;
}

std::string render_progress_bar(const HashProgressView& view, double ratio, bool verified) {
    const double scaled = static_cast<double>(view.bar_width) * ratio;
    const std::size_t filled =
        scaled > 0 ? std::min(view.bar_width, static_cast<std::size_t>(scaled)) : 0;
    const std::size_t empty = view.bar_width - filled;
    if (verified) return fmt::format("\x1b[32m{}\x1b[0m{}", repeat(kFilled, filled), grey(empty));
    if (filled == 0) return grey(view.bar_width);

    // The cells are glowed in reverse and put back in reverse, so the glow travels from the
    // right end of the filled part towards its left end.
    const std::string filled_cells = repeat(kFilled, filled);
    const std::vector<std::string_view> cells = characters(filled_cells);
    std::string reversed;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) reversed.append(*it);
    // Piece i of the glow carries gradient position i/(n-1) and this tick's glow. Reversing the
    // pieces puts piece 0, coloured by the first stop, on the rightmost filled cell.
    const std::string glowing =
        glow_text(reversed, Gradient({view.stops.begin(), view.stops.end()}), view.tick);
    std::vector<std::string_view> pieces;
    std::string_view rest = glowing;
    // Splits on the reset that follows each character and drops empty pieces, so each piece is one
    // colour sequence plus its cell.
    while (!rest.empty()) {
        const std::size_t at = rest.find(kReset);
        const std::string_view piece = rest.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + kReset.size());
    }
    std::string out;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        out.append(*it);
        out.append(kReset);
    }
    return out + grey(empty);
}

std::string name_column(std::string_view name, std::size_t width) {
    const std::vector<std::string_view> chars = characters(name);
    std::string out;
    if (chars.size() > width) {
        // At width 30 this keeps 14 characters, the ellipsis and the last 15, for 30 in all.
        const std::size_t head = (width - 1) / 2;
        const std::size_t tail = width - 1 - head;
        for (std::size_t i = 0; i < head; ++i) out.append(chars[i]);
        out.append("\u2026");
        for (std::size_t i = chars.size() - tail; i < chars.size(); ++i) out.append(chars[i]);
        return out;
    }
    // Copies bytes but pads by characters, so multibyte names line up: a name of 7 characters and
    // 9 bytes gets 23 spaces.
    out.assign(name);
    out.append(width - chars.size(), ' ');
    return out;
}

std::string progress_header(const std::vector<HashFileSnapshot>& snapshot) {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    for (const HashFileSnapshot& e : snapshot) {
        done += e.bytes_done;
        total += e.total;
    }
    // Truncated by the cast to unsigned, so 999 of 1000 bytes shows 99%. It is capped at 100 when
    // bytes done exceed the total, and it is 0% when the total is 0.
    const double percent =
        total == 0
            ? 0
            : std::min(100.0, 100.0 * static_cast<double>(done) / static_cast<double>(total));
    constexpr double mib = 1024.0 * 1024.0;
    return fmt::format("\x1b[2K  hashing  {}% {:.0f}/{:.0f}MB\n", static_cast<unsigned>(percent),
                       static_cast<double>(done) / mib, static_cast<double>(total) / mib);
}

std::string progress_frame(HashProgressView& view, const std::vector<HashFileSnapshot>& snapshot) {
    // The tick advances even on turns that draw nothing, so the glow keeps moving.
    ++view.tick;
    // Mark, name, size and bar: "  ✓ " + name + " " + size + " " + bar.
    const std::size_t line_width = 4 + view.name_width + 1 + 8 + 1 + view.bar_width;
    if (snapshot.empty() || view.columns <= line_width) return {};
    bool fixed_now = false;
    // The first non-empty snapshot only clears first_frame. The next one fixes the block height at
    // files plus header, at least 2 and at most max_lines: 2 files give 3 lines, and 50 files
    // under max_lines 5 give 5.
    if (!view.line_count) {
        if (view.first_frame) {
            view.first_frame = false;
            return {};
        }
        view.line_count = std::min(snapshot.size() + 1, std::max<std::size_t>(view.max_lines, 2));
        fixed_now = true;
    }
    std::string out;
    // Each drawn frame ends below its last line, so later frames first move up by the fixed
    // height, while the first frame starts where the cursor is.
    if (!fixed_now) out += fmt::format("\x1b[{}A", *view.line_count);
    out += progress_header(snapshot);
    // Entries beyond the fixed height are never shown, and missing ones become cleared blank
    // lines, so the height stays constant.
    for (std::size_t i = 0; i + 1 < *view.line_count; ++i) {
        if (i >= snapshot.size()) {
            out += "\x1b[2K\n";
            continue;
        }
        const HashFileSnapshot& e = snapshot[i];
        // Escaped before it is cut to width, so a cut never leaves half a control sequence.
        const std::string name = name_column(xml::escape_outside_text(e.name), view.name_width);
        const std::string size = fmt::format("{:>8}", validation::format_size(e.total));
        switch (e.status) {
            case HashFileStatus::Pending:
                out += fmt::format("\x1b[2K    {} {}\n", name, size);
                break;
            case HashFileStatus::Hashing: {
                const double ratio =
                    e.total == 0 ? 0.0
                                 : static_cast<double>(e.bytes_done) / static_cast<double>(e.total);
                out += fmt::format("\x1b[2K    {} {} {}\n", name, size,
                                   render_progress_bar(view, ratio, false));
                break;
            }
            case HashFileStatus::Verified:
                out += fmt::format("\x1b[2K  \x1b[32m\u2713\x1b[0m {} {} {}\n", name, size,
                                   render_progress_bar(view, 1.0, true));
                break;
            case HashFileStatus::Failed:
                out += fmt::format("\x1b[2K  \x1b[31m\u2717\x1b[0m {} {} {}\n", name, size,
                                   render_progress_bar(view, 1.0, false));
                break;
        }
    }
    return out;
}

std::string erase_progress(const HashProgressView& view) {
    if (!view.line_count) return {};
    std::string out;
    for (std::size_t i = 0; i < *view.line_count; ++i) out += "\x1b[1A\x1b[2K";
    return out;
}

HashProgressView render_hash_progress(const validation::HashProgressTracker& tracker,
                                      std::stop_token done, std::FILE* out) {
    HashProgressView view;
    // A block taller than the terminal cannot be redrawn in place: it would scroll every frame.
    winsize size{};
    // This fails for outputs that are not terminals, such as a temporary file, and leaves both
    // limits unbounded. A terminal of 4 rows gives max_lines 3.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0) {
        if (size.ws_row > 2) view.max_lines = size.ws_row - 1u;
        if (size.ws_col > 0) view.columns = size.ws_col;
    }
    std::mutex mutex;
    // The mutex exists only for the wait. The predicate is always false, so the wait ends only by
    // the 80 ms timeout or a stop request.
    std::condition_variable_any wake;
    for (;;) {
        if (done.stop_requested()) return view;
        const std::string frame = progress_frame(view, tracker.snapshot());
        if (!frame.empty()) {
            std::fwrite(frame.data(), 1, frame.size(), out);
            std::fflush(out);
        }
        std::unique_lock lock(mutex);
        // Wakes early when stopped, so the phase's end is not delayed by a tick.
        wake.wait_for(lock, done, std::chrono::milliseconds(80), [] { return false; });
    }
}

ProgressDisplay::ProgressDisplay(std::shared_ptr<const validation::HashProgressTracker> tracker,
                                 std::FILE* out)
    : tracker_(std::move(tracker)), out_(out) {
    // std::jthread passes its stop token as the first argument. The task writes final_view_ or
    // failure_, which stop() reads only after the join.
    const auto task = [this](std::stop_token done) {
        // An exception leaving the thread would end the program: it is handed to finish().
        try {
            final_view_ = render_hash_progress(*tracker_, std::move(done), out_);
        } catch (...) {
            failure_ = std::current_exception();
        }
    };
    try {
        // If this throws, task_ stays empty and final_view_ has no line count, so stop() joins
        // nothing and erases nothing.
        task_ = std::jthread(task);
    } catch (const std::system_error&) {
        // No thread to be had: the digests are verified without the live display.
    }
}

ProgressDisplay::~ProgressDisplay() {
    try {
        // Joins the thread before the members it uses are destroyed.
        stop();
    } catch (...) {
        // Left during an unwind already under way; the block stays on the terminal.
    }
}

void ProgressDisplay::finish() {
    stop();
    // exchange clears failure_, so a second finish() does not rethrow.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void ProgressDisplay::stop() {
    if (finished_) return;
    // Set before the steps that can throw, so a failure here is not repeated by the destructor.
    finished_ = true;
    task_.request_stop();
    if (task_.joinable()) task_.join();
    const std::string erase = erase_progress(final_view_);
    if (!erase.empty()) {
        std::fwrite(erase.data(), 1, erase.size(), out_);
        std::fflush(out_);
    }
}

}  // namespace pelvane::cli
