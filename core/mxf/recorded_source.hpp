// RecordedSource: a byte source in front of another that keeps the SHA-256 of every range the
// readers took from it, so that a later reader of the whole file can tell whether it reads the
// bytes the header checks read.
//   RecordedSource recorded(*file);
//   mxf::FileReader reader(recorded);  ...  auto ranges = recorded.ranges();
#pragma once

#include "core/storage/range_digest.hpp"
#include "mxf/byte_source.hpp"

namespace pelvane::mxf_checks {

class RecordedSource final : public mxf::ByteSource {
  public:
    explicit RecordedSource(mxf::ByteSource& inner) : inner_(inner) {}

    std::uint64_t size() const override { return inner_.size(); }
    std::expected<std::size_t, mxf::IoError> read_at(std::uint64_t offset,
                                                     std::span<std::uint8_t> out) override {
        auto read = inner_.read_at(offset, out);
        if (read) recorder_.add(offset, out.data(), *read);
        return read;
    }
    bool holds_bytes() const override { return inner_.holds_bytes(); }
    std::expected<void, mxf::IoError> hold(std::uint64_t bytes) override {
        return inner_.hold(bytes);
    }
    void release(std::uint64_t bytes) override { inner_.release(bytes); }

    // The ranges read so far, in the order read.
    storage::RangeDigests ranges() { return recorder_.finish(); }

  private:
    mxf::ByteSource& inner_;
    storage::RangeRecorder recorder_;
};

}  // namespace pelvane::mxf_checks
