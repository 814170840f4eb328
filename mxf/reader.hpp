// FileReader: the buffered, seekable reader the MXF readers pull from, in front of a ByteSource:
// a regular file it opens itself (a FIFO or a device never blocks the run), bytes already in
// memory, or a source the caller opened.
//   auto reader = FileReader::open(path);   // or FileReader::from_memory(bytes),
//   FileReader(source) reader->seek(offset); reader->read_exact(buffer);
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "mxf/byte_source.hpp"
#include "mxf/error.hpp"

namespace pelvane::mxf {

class FileReader {
  public:
    static constexpr std::size_t kBufferSize = 8192;

    // Opens without blocking and refuses anything but a regular file ("not a regular file
    // (FIFO)" and the like).
    static std::expected<FileReader, IoError> open(const std::filesystem::path& path);
    // Reads `data`, which must outlive the reader.
    static FileReader from_memory(std::span<const std::uint8_t> data);
    // Reads `source`, which must outlive the reader; several readers may take turns on one.
    explicit FileReader(ByteSource& source);

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    // Gives back what the reader holds (hold()).
    ~FileReader();

    // The size when opened; reads past it still go to the source, which may have grown.
    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return position_ < size_ ? size_ - position_ : 0; }

    // Moves the position; nothing is read.
    void seek(std::uint64_t offset) { position_ = offset; }
    void skip(std::uint64_t count) { position_ += count; }
    // Up to out.size() bytes, fewer only at the end of the data.
    std::expected<std::size_t, IoError> read(std::span<std::uint8_t> out);
    // Exactly out.size() bytes, or unexpected_eof.
    std::expected<void, IoError> read_exact(std::span<std::uint8_t> out);

    // Bytes taken from the source so far.
    std::uint64_t bytes_fetched() const { return fetched_; }

    // Before a value of `bytes` is loaded, or for what a value kept costs besides, which the
    // caller keeps no longer than the reader: the source's ByteSource::hold, given back when the
    // reader goes.
    std::expected<void, IoError> hold(std::uint64_t bytes);
    // Gives back `bytes` of what hold() took, for a value freed before the reader goes.
    void release(std::uint64_t bytes);

  private:
    FileReader(std::unique_ptr<ByteSource> owned);
    void give_back();
    std::expected<std::size_t, IoError> fetch(std::uint64_t offset, std::span<std::uint8_t> out);

    std::unique_ptr<ByteSource> owned_;
    ByteSource* source_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;  // empty for a source that holds its bytes
    std::uint64_t buffer_offset_ = 0;   // source offset of buffer_[0]
    std::size_t buffer_length_ = 0;
    std::uint64_t fetched_ = 0;
    std::uint64_t held_ = 0;
};

}  // namespace pelvane::mxf
