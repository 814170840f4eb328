// The live digest progress block on standard error: a header with the overall percentage and
// one line per file with a glowing gradient bar. The frame texts are pure functions; the
// display task only adds the 80 ms redraw loop around them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/validation/hash_progress.hpp"

namespace pelvane::cli {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// A linear colour gradient through evenly spaced stops.
class Gradient {
  public:
    explicit Gradient(std::vector<Rgb> stops);
    // Position 0 is the first stop, 1 the last; values outside are clamped.
    Rgb at(double position) const;

  private:
    std::vector<Rgb> stops_;
};

// Colours each character of `text` along the gradient, brightened by a glow that moves one
// character per frame from the first character towards the last and then starts again.
// Returns one piece per character, each "\x1b[38;2;R;G;Bm" + character + "\x1b[0m".
std::string glow_text(std::string_view text, const Gradient& gradient, std::uint64_t frame);

struct HashProgressView {
    std::array<Rgb, 3> stops = {Rgb{220, 38, 38}, Rgb{249, 115, 22}, Rgb{250, 204, 21}};
    std::size_t bar_width = 20;
    std::size_t name_width = 30;
    // At most this many lines are drawn (the terminal's height less one, when known).
    std::size_t max_lines = std::numeric_limits<std::size_t>::max();
    // The terminal's width, when known: lines that would wrap break the redraw in place, so a
    // terminal narrower than a file line gets no block at all.
    std::size_t columns = std::numeric_limits<std::size_t>::max();
    std::optional<std::size_t> line_count;  // fixed at the first drawn frame
    std::uint64_t tick = 0;
    bool first_frame = true;
};

// One bar of `view.bar_width` cells for a fill ratio between 0 and 1 (larger ratios fill it).
std::string render_progress_bar(const HashProgressView& view, double ratio, bool verified);

// A name cut to "first 14…last 15" when longer than `width` characters, else padded to it.
std::string name_column(std::string_view name, std::size_t width);

std::string progress_header(const std::vector<validation::HashFileSnapshot>& snapshot);

// One turn of the display loop after the done check: advances the tick and returns the text
// to write, empty when this turn draws nothing.
std::string progress_frame(HashProgressView& view,
                           const std::vector<validation::HashFileSnapshot>& snapshot);

// Erases exactly the lines drawn (never earlier terminal output) and leaves the cursor at the
// start of the block's first line; nothing when no frame was drawn.
std::string erase_progress(const HashProgressView& view);

// The display task: redraws every 80 ms until `done` is requested, then returns its view.
HashProgressView render_hash_progress(const validation::HashProgressTracker& tracker,
                                      std::stop_token done, std::FILE* out);

// Runs the display task on its own thread for the length of the digest phase.
class ProgressDisplay {
  public:
    ProgressDisplay(std::shared_ptr<const validation::HashProgressTracker> tracker,
                    std::FILE* out = stderr);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Stops the task (no last frame), waits for it and erases the block. Idempotent. Rethrows
    // what ended the task early, such as running out of memory, once it has been joined.
    void finish();

  private:
    void stop();

    std::shared_ptr<const validation::HashProgressTracker> tracker_;
    std::FILE* out_;
    HashProgressView final_view_;
    std::exception_ptr failure_;  // set by the task only, read after it is joined
    std::jthread task_;
    bool finished_ = false;
};

}  // namespace pelvane::cli
