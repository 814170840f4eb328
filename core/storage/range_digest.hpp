// The SHA-256 (FIPS 180-4) of the byte ranges a reader read, recorded as it reads them, and
// their check by a later reader that streams the whole file or object from its start.
//   RangeRecorder recorder;  recorder.add(offset, bytes, n);  ...  auto ranges = recorder.finish();
//   RangeCheck check(ranges);  check.update(bytes, n);  ...  if (!check.matches()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/storage/read_version.hpp"

namespace pelvane::storage {

// Reads that continue where the last one ended are one range; a read anywhere else starts
// another. Throws std::bad_alloc when a digest context cannot be had.
class RangeRecorder {
  public:
    RangeRecorder();
    ~RangeRecorder();
    RangeRecorder(RangeRecorder&&) noexcept;
    RangeRecorder& operator=(RangeRecorder&&) noexcept;

    void add(std::uint64_t offset, const void* bytes, std::size_t length);
    // The ranges read so far, in the order they were read; the recorder starts afresh.
    RangeDigests finish();

  private:
    void close_range();

    struct Context;
    std::unique_ptr<Context> context_;
    bool open_ = false;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
    RangeDigests done_;
};

// Hashes the ranges again as the stream passes them; ranges may overlap. Without ranges an
// update only counts its bytes.
class RangeCheck {
  public:
    explicit RangeCheck(const RangeDigests& ranges);
    ~RangeCheck();
    RangeCheck(const RangeCheck&) = delete;
    RangeCheck& operator=(const RangeCheck&) = delete;

    void update(const void* bytes, std::size_t length) {
        if (next_ == order_.size() && active_.empty()) {
            position_ += length;
            return;
        }
        feed(static_cast<const std::uint8_t*>(bytes), length);
    }
    // After the stream's end: whether every range was passed whole, with the bytes read before.
    bool matches() const { return !differs_ && next_ == order_.size() && active_.empty(); }

  private:
    void feed(const std::uint8_t* bytes, std::size_t length);

    struct Active;
    std::vector<const RangeDigest*> order_;  // by offset
    std::size_t next_ = 0;                   // the first range not yet started
    std::vector<Active> active_;
    std::uint64_t position_ = 0;
    bool differs_ = false;
};

}  // namespace pelvane::storage
