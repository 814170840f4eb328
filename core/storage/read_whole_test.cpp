// Whole reads: the text arrives intact whatever size was reported, in a buffer reserved once
// when the report was right, and the limit and the caller's refusal end the read.
#include "core/storage/read_whole.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <string>
#include <thread>

namespace pelvane::storage {
namespace {

// A text of `size` bytes that shows where a piece went missing or was doubled.
std::string text_of(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Reads `text` through a pipe, written by another thread in pieces of any size.
std::expected<std::string, ReadWholeError> read_through_pipe(
    const std::string& text, std::uint64_t limit, std::uint64_t hint,
    const std::function<bool(std::string_view)>& accept = {}) {
    ::signal(SIGPIPE, SIG_IGN);  // a read ended early closes the pipe under the writer
    int fds[2];
    if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
    std::jthread writer([&text, fd = fds[1]] {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
    auto result = read_whole(fds[0], limit, hint, accept);
    ::close(fds[0]);
    return result;
}

TEST(ReadWhole, TextArrivesWhole) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t hint;
        bool reserved_once;  // the buffer holds exactly the text: no growth past the report
    };
    const Case cases[] = {
        {"empty", 0, 0, false},
        {"reported size", 300'000, 300'000, true},
        {"more than one read step", 9'000'000, 9'000'000, true},
        {"no size reported", 300'000, 0, false},
        {"grew after its size was taken", 300'000, 1'000, false},
        {"reported size over the limit", 1'000, 1'000'000'000, false},
    };
    for (const Case& c : cases) {
        const std::string text = text_of(c.size);
        const auto got = read_through_pipe(text, 100'000'000, c.hint);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, text) << c.name;
        if (c.reserved_once) {
            EXPECT_EQ(got->capacity(), c.size) << c.name;
        }
    }
}

TEST(ReadWhole, LimitAndRefusalEndTheRead) {
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t limit;
        std::uint64_t hint;
        std::size_t refuse_at;  // accept refuses once this many bytes are in; 0 never
        ReadWholeError::Kind kind;
    };
    using Kind = ReadWholeError::Kind;
    const Case cases[] = {
        {"one byte over, none reported", 100'001, 100'000, 0, 0, Kind::TooLarge},
        {"one byte over, reported at the limit", 100'001, 100'000, 100'000, 0, Kind::TooLarge},
        {"far over, reported small", 9'000'000, 100'000, 10, 0, Kind::TooLarge},
        {"refused by the caller", 9'000'000, 100'000'000, 9'000'000, 1, Kind::Refused},
    };
    for (const Case& c : cases) {
        const auto accept = [&c](std::string_view text) {
            return c.refuse_at == 0 || text.size() < c.refuse_at;
        };
        const auto got = read_through_pipe(text_of(c.size), c.limit, c.hint, accept);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().kind, c.kind) << c.name;
    }
    // Exactly at the limit is still read.
    const std::string at_limit = text_of(100'000);
    const auto got = read_through_pipe(at_limit, 100'000, 100'000);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, at_limit);
}

TEST(ReadWhole, ReadErrorsCarryTheirNumber) {
    const auto got = read_whole(-1, 100, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ReadWholeError::Kind::Io);
    EXPECT_EQ(got.error().error_number, EBADF);
}

}  // namespace
}  // namespace pelvane::storage
