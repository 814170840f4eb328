// A read buffer over a byte source, so seeking costs nothing until bytes are wanted.
#include "mxf/reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pelvane::mxf {

std::expected<FileReader, IoError> FileReader::open(const std::filesystem::path& path) {
    auto file = FileSource::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    return FileReader(std::make_unique<FileSource>(std::move(*file)));
}

FileReader FileReader::from_memory(std::span<const std::uint8_t> data) {
    return FileReader(std::make_unique<MemorySource>(data));
}

// Only a source that does not hold its bytes gets a buffer; with buffer_ empty, the size test in
// read always passes and every read goes straight to the source.
FileReader::FileReader(ByteSource& source) : source_(&source), size_(source.size()) {
    if (!source.holds_bytes()) buffer_.resize(kBufferSize);
}

// source_ points at the heap object, which stays in place when owned_ takes it or when the reader
// is moved.
FileReader::FileReader(std::unique_ptr<ByteSource> owned) : FileReader(*owned) {
    owned_ = std::move(owned);
}

// held_ is taken, not copied, so the moved-from reader's destructor releases nothing a second
// time.
FileReader::FileReader(FileReader&& other) noexcept
    : owned_(std::move(other.owned_)),
      source_(other.source_),
      size_(other.size_),
      position_(other.position_),
      buffer_(std::move(other.buffer_)),
      buffer_offset_(other.buffer_offset_),
      buffer_length_(other.buffer_length_),
      fetched_(other.fetched_),
      held_(std::exchange(other.held_, 0)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this == &other) return *this;
    // Releases what this reader held on its old source before taking over the other reader's
    // state.
    give_back();
    owned_ = std::move(other.owned_);
    source_ = other.source_;
    size_ = other.size_;
    position_ = other.position_;
    buffer_ = std::move(other.buffer_);
    buffer_offset_ = other.buffer_offset_;
    buffer_length_ = other.buffer_length_;
    fetched_ = other.fetched_;
    held_ = std::exchange(other.held_, 0);
    return *this;
}

FileReader::~FileReader() {
    give_back();
}

void FileReader::give_back() {
    if (held_ > 0) source_->release(std::exchange(held_, 0));
}

std::expected<void, IoError> FileReader::hold(std::uint64_t bytes) {
    auto held = source_->hold(bytes);
    // held_ grows only when the source grants the hold.
    if (held) held_ += bytes;
    return held;
}

void FileReader::release(std::uint64_t bytes) {
    // Clamped to what this reader holds, so held_ cannot wrap and other readers' holds on a shared
    // source are not released.
    bytes = std::min(bytes, held_);
    if (bytes == 0) return;
    held_ -= bytes;
    source_->release(bytes);
}

std::expected<std::size_t, IoError> FileReader::fetch(std::uint64_t offset,
                                                      std::span<std::uint8_t> out) {
    auto n = source_->read_at(offset, out);
    if (n) fetched_ += *n;
    return n;
}

std::expected<std::size_t, IoError> FileReader::read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = position_;
        // For a buffer at 0 holding 8192 bytes, reading 100 at 8150 copies 42 bytes here, then
        // misses, refills the buffer from 8192 and copies the other 58.
        if (at >= buffer_offset_ && at < buffer_offset_ + buffer_length_) {
            const auto skip = static_cast<std::size_t>(at - buffer_offset_);
            const std::size_t count = std::min(out.size() - done, buffer_length_ - skip);
            std::memcpy(out.data() + done, buffer_.data() + skip, count);
            done += count;
            position_ += count;
            continue;
        }
        const auto rest = out.subspan(done);
        if (rest.size() >= buffer_.size()) {
            // Large reads (and sources that hold their bytes) bypass the buffer.
            auto n = fetch(at, rest);
            if (!n) return std::unexpected(n.error());
            // Zero bytes means the end of the data, so the loop stops with a short count rather
            // than an error.
            if (*n == 0) break;
            done += *n;
            position_ += *n;
            continue;
        }
        auto n = fetch(at, buffer_);
        if (!n) return std::unexpected(n.error());
        // The buffer range is recorded even when the fill is empty, and a length of 0 leaves no
        // range that a later read could hit.
        buffer_offset_ = at;
        buffer_length_ = *n;
        if (*n == 0) break;
    }
    return done;
}

std::expected<void, IoError> FileReader::read_exact(std::span<std::uint8_t> out) {
    auto n = read(out);
    if (!n) return std::unexpected(n.error());
    if (*n < out.size()) return std::unexpected(IoError::unexpected_eof());
    return {};
}

}  // namespace pelvane::mxf
