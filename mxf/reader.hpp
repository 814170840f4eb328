// FileReader: the buffered, seekable byte source the MXF readers pull from. It opens regular
// files only (a FIFO or a device never blocks the run), or views bytes already in memory.
//   auto reader = FileReader::open(path);   // or FileReader::from_memory(bytes)
//   reader->seek(offset); reader->read_exact(buffer);
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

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

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // The size when opened; reads past it still go to the file, which may have grown.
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

    // Bytes taken from the file by the operating system so far (or from memory).
    std::uint64_t bytes_fetched() const { return fetched_; }

  private:
    FileReader() = default;
    std::expected<std::size_t, IoError> fetch(std::uint64_t offset, std::span<std::uint8_t> out);

    int fd_ = -1;
    std::span<const std::uint8_t> memory_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    std::size_t buffer_length_ = 0;
    std::uint64_t fetched_ = 0;
};

}  // namespace pelvane::mxf
