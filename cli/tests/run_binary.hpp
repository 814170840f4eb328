// Test helper: runs the built pelvane binary with no standard input and captures its standard
// output, standard error and exit status; optionally with standard output on a pseudo-terminal,
// or under an address-space limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelvane::cli::testing {

inline std::string pelvane_binary() {
    return PELVANE_BINARY_DIR "/cli/pelvane";
}

inline std::string source_path(const std::string& relative) {
    return std::string(PELVANE_SOURCE_DIR) + "/" + relative;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// An environment change: set to a value, or unset when the value is absent.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

struct RunOptions {
    std::vector<EnvChange> env;
    bool stdout_on_terminal = false;
    bool stderr_on_terminal = false;  // with stdout_on_terminal: both streams land in out
    std::string stdout_file;          // standard output goes to this file instead of being captured
    std::string working_directory;
    std::optional<std::uint64_t> address_space_limit;  // bytes, for running out of memory
};

namespace detail {

inline void drain(int out_fd, int err_fd, RunResult& result) {
    std::vector<pollfd> fds;
    if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
    if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
    char buffer[65536];
    while (!fds.empty()) {
        if (::poll(fds.data(), fds.size(), -1) < 0) break;
        for (std::size_t i = 0; i < fds.size();) {
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[i].fd == out_fd ? result.out : result.err).append(buffer, got);
                ++i;
                continue;
            }
            ::close(fds[i].fd);
            fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

[[noreturn]] inline void exec_child(const std::vector<std::string>& args, const RunOptions& options,
                                    int err_write) {
    for (const auto& [name, value] : options.env) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
        ::_exit(127);
    }
    if (!options.stdout_file.empty()) {
        const int out_fd = ::open(options.stdout_file.c_str(), O_WRONLY);
        ::dup2(out_fd, 1);
    }
    if (options.address_space_limit) {
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
    }
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    if (!(options.stdout_on_terminal && options.stderr_on_terminal)) ::dup2(err_write, 2);
    std::vector<char*> argv;
    std::string binary = pelvane_binary();
    argv.push_back(binary.data());
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace detail

inline RunResult run_pelvane(const std::vector<std::string>& args, RunOptions options = {}) {
    // Colour is decided by the test's own settings only.
    options.env.insert(options.env.begin(), {{"NO_COLOR", std::nullopt}, {"TERM", "xterm"}});
    RunResult result;
    int err_pipe[2];
    if (::pipe(err_pipe) != 0) return result;
    int out_fd = -1;
    pid_t pid = -1;
    if (options.stdout_on_terminal) {
        pid = ::forkpty(&out_fd, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::close(err_pipe[0]);
            detail::exec_child(args, options, err_pipe[1]);
        }
    } else {
        int out_pipe[2];
        if (::pipe(out_pipe) != 0) return result;
        pid = ::fork();
        if (pid == 0) {
            ::close(out_pipe[0]);
            ::close(err_pipe[0]);
            ::dup2(out_pipe[1], 1);
            detail::exec_child(args, options, err_pipe[1]);
        }
        ::close(out_pipe[1]);
        out_fd = out_pipe[0];
    }
    ::close(err_pipe[1]);
    detail::drain(out_fd, err_pipe[0], result);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (options.stdout_on_terminal) {
        // The terminal turns "\n" into "\r\n"; give tests the program's own bytes.
        std::string plain;
        for (std::size_t i = 0; i < result.out.size(); ++i) {
            if (result.out[i] == '\r' && i + 1 < result.out.size() && result.out[i + 1] == '\n') {
                continue;
            }
            plain += result.out[i];
        }
        result.out = std::move(plain);
    }
    return result;
}

}  // namespace pelvane::cli::testing
