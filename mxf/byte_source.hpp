// ByteSource: where the MXF readers take their bytes from, N bytes at an offset. A local file
// (FileSource) and bytes in memory (MemorySource) are two forms; other stores add their own.
//   auto file = FileSource::open(path);
//   FileReader reader(*file);
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "mxf/error.hpp"

namespace pelvane::mxf {

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The size when opened.
    virtual std::uint64_t size() const = 0;
    // Up to out.size() bytes from `offset`; 0 only at the end of the data. The error's text is
    // what a finding about the file shows.
    virtual std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                                        std::span<std::uint8_t> out) = 0;
    // True when a read is a copy out of memory the source holds already, so that a buffer in
    // front of it would only copy twice.
    virtual bool holds_bytes() const { return false; }
    // A reader is about to load a value of `bytes` into memory and keeps it until the reader
    // goes, when it gives them back through `release`: a source read beside others can so bound
    // what they all hold at once. An error fails the load. Nothing is bounded by default.
    virtual std::expected<void, IoError> hold(std::uint64_t /*bytes*/) { return {}; }
    virtual void release(std::uint64_t /*bytes*/) {}
};

// A regular file, read with positional reads.
class FileSource final : public ByteSource {
  public:
    // Opens without blocking and refuses anything but a regular file ("not a regular file
    // (FIFO)" and the like).
    static std::expected<FileSource, IoError> open(const std::filesystem::path& path);
    // The same for a file the caller opened (read-only, without blocking); the source owns `fd`
    // from here on, refused or not.
    static std::expected<FileSource, IoError> adopt(int fd);

    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    // Reads past the size still go to the file, which may have grown.
    std::uint64_t size() const override { return size_; }
    std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                                std::span<std::uint8_t> out) override;
    // fstat of the open file now, which tells a later reader whether it opened the same file
    // unchanged; absent when fstat fails.
    std::optional<struct stat> status() const;

  private:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Bytes that must outlive the source.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint64_t size() const override { return data_.size(); }
    std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                                std::span<std::uint8_t> out) override;
    bool holds_bytes() const override { return true; }

  private:
    std::span<const std::uint8_t> data_;
};

}  // namespace pelvane::mxf
