/*
 * Tests FileReader against real files in a per-process scratch directory. Open must refuse a FIFO,
 * a directory, a character device and a missing path with the exact messages. Reads must return
 * the file's bytes at any seek offset across buffer refills, fall short only at the end, and
 * return zero past it. ScratchDir creates the directory and removes it, with everything in it,
 * when it goes.
 */
#include "mxf/reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace pelvane::mxf {
namespace {

class ScratchDir {
  public:
    ScratchDir()
        : path_(std::filesystem::temp_directory_path() /
                ("pelvane-mxf-reader-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(FileReader, RefusesWhatIsNotARegularFileWithoutBlocking) {
    ScratchDir dir;
    const auto fifo = dir.path() / "fifo.mxf";
    // With no writer, a blocking open for reading on a FIFO would wait; this case checks that open
    // returns the error instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "not a regular file (FIFO)"},
        {dir.path(), "not a regular file (directory)"},
        {"/dev/null", "not a regular file (character device)"},
        {dir.path() / "missing.mxf", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto reader = FileReader::open(c.path);
        ASSERT_FALSE(reader) << c.path;
        EXPECT_EQ(reader.error().message(), c.message);
    }
}

TEST(FileReader, ReadsAcrossTheBufferAndSeeksFreely) {
    ScratchDir dir;
    const auto file = dir.path() / "data.bin";
    std::string content;
    for (int i = 0; i < 3 * static_cast<int>(FileReader::kBufferSize); ++i) {
        content += static_cast<char>(i * 7);
    }
    std::ofstream(file, std::ios::binary) << content;
    auto reader = FileReader::open(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), content.size());

    std::vector<std::uint8_t> out(100);
    for (std::uint64_t at :
         {std::uint64_t{0}, std::uint64_t{8150}, std::uint64_t{20000}, std::uint64_t{10}}) {
        reader->seek(at);
        ASSERT_TRUE(reader->read_exact(out));
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], static_cast<std::uint8_t>(content[at + i])) << at << "+" << i;
        }
        EXPECT_EQ(reader->position(), at + out.size());
    }
    reader->seek(content.size() - 10);
    auto short_read = reader->read(out);
    ASSERT_TRUE(short_read);
    EXPECT_EQ(*short_read, 10u);
    reader->seek(content.size() - 10);
    auto exact = reader->read_exact(out);
    ASSERT_FALSE(exact);
    EXPECT_EQ(exact.error().message(), "unexpected end of file");
    // Past the end, a read returns zero bytes rather than an error.
    reader->seek(UINT64_MAX);
    EXPECT_EQ(*reader->read(out), 0u);
}

}  // namespace
}  // namespace pelvane::mxf
