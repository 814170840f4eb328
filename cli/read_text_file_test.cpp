// Whole-file UTF-8 reads: sequences across read boundaries, early refusal of binary input, and
// the size limit for files, pipes and endless devices.
#include "cli/read_text_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace pelvane::cli {
namespace {

constexpr std::size_t kLimit = std::size_t{1} << 20;

class ReadTextFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("pelvane-read-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ReadTextFile, KeepsSequencesThatStraddleReadBoundaries) {
    for (std::size_t offset : {65535u, 65534u, 65533u, 131071u}) {
        const std::string text = std::string(offset, 'a') + "\xf0\x9f\x94\xb5 \xc3\xa9 end";
        const auto read = read_text_file(write("ok.txt", text), kLimit);
        ASSERT_TRUE(read.has_value()) << offset << " " << read.error();
        EXPECT_EQ(*read, text);
    }
    for (const std::string& bad : {std::string(65535, 'a') + "\xc3", std::string("\xc3\x28"),
                                   std::string(70000, 'a') + "\xff" + std::string(10, 'b')}) {
        const auto read = read_text_file(write("bad.txt", bad), kLimit);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
    }
    EXPECT_EQ(read_text_file((dir_ / "missing").string(), kLimit).error(),
              "No such file or directory (os error 2)");
}

// A binary stream is refused at its first bad bytes, without waiting for its end.
TEST_F(ReadTextFile, RefusesBinaryInputWithoutReadingItWhole) {
    const auto fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable returned_cv;
    bool returned = false;
    std::atomic<bool> closed_before_return = false;
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "\xff\xfe binary" << std::flush;
        std::unique_lock lock(mutex);
        if (!returned_cv.wait_for(lock, std::chrono::seconds(20), [&] { return returned; })) {
            closed_before_return = true;
        }
    });
    const auto read = read_text_file(fifo, kLimit);
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    returned_cv.notify_all();
    writer.join();
    EXPECT_FALSE(read.has_value());
    EXPECT_FALSE(closed_before_return);
}

// A regular file is measured by its size: one byte over the limit is refused even when it is
// sparse and its size alone would ask for far more memory than there is.
TEST_F(ReadTextFile, RefusesARegularFileOverTheLimit) {
    struct Case {
        std::uint64_t size;
        bool read;
    };
    const std::vector<Case> cases = {{kLimit, true}, {kLimit + 1, false}, {std::uint64_t{1} << 40, false}};
    for (const Case& c : cases) {
        const auto path = write("sized.txt", "");
        std::filesystem::resize_file(path, c.size);
        const auto read = read_text_file(path, kLimit);
        ASSERT_EQ(read.has_value(), c.read) << c.size;
        if (c.read) {
            EXPECT_EQ(read->size(), kLimit);
        } else {
            EXPECT_EQ(read.error(), "larger than the limit of 1 MiB") << c.size;
        }
    }
}

// Streams report no size: a pipe that ends within the limit is read whole, one that sends more
// and a device that never ends are refused once the limit is passed.
TEST_F(ReadTextFile, BoundsStreamsThatReportNoSize) {
    const auto fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::size_t sent : {kLimit, kLimit + 1}) {
        const std::string bytes(sent, 'x');
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes << std::flush; });
        const auto read = read_text_file(fifo, kLimit);
        writer.join();
        if (sent <= kLimit) {
            ASSERT_TRUE(read.has_value()) << read.error();
            EXPECT_EQ(*read, bytes);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), "larger than the limit of 1 MiB");
        }
    }
    const auto endless = read_text_file("/dev/zero", kLimit);
    ASSERT_FALSE(endless.has_value());
    EXPECT_EQ(endless.error(), "larger than the limit of 1 MiB");
}

}  // namespace
}  // namespace pelvane::cli
