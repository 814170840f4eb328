// Whole-file UTF-8 reads: sequences across read boundaries, and early refusal of binary input.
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

namespace pelvane::cli {
namespace {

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
        const auto read = read_text_file(write("ok.txt", text));
        ASSERT_TRUE(read.has_value()) << offset << " " << read.error();
        EXPECT_EQ(*read, text);
    }
    for (const std::string& bad : {std::string(65535, 'a') + "\xc3", std::string("\xc3\x28"),
                                   std::string(70000, 'a') + "\xff" + std::string(10, 'b')}) {
        const auto read = read_text_file(write("bad.txt", bad));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "stream did not contain valid UTF-8");
    }
    EXPECT_EQ(read_text_file((dir_ / "missing").string()).error(),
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
    const auto read = read_text_file(fifo);
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    returned_cv.notify_all();
    writer.join();
    EXPECT_FALSE(read.has_value());
    EXPECT_FALSE(closed_before_return);
}

}  // namespace
}  // namespace pelvane::cli
