// Test helpers: temporary directories, child processes bound to the test's lifetime, and moto
// S3 stores on free loopback ports with signature checks on.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/storage/aws_config.hpp"

namespace pelvane::storage::testing {

// libcurl, boto3 and Python's HTTP clients send even loopback requests through a proxy named
// in the environment; the tests' servers are all on 127.0.0.1, so no proxy may be used.
inline const bool proxies_cleared = [] {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    return true;
}();

// The Python that has moto and boto3: `make test` points PELVANE_TEST_PYTHON at its own virtual
// environment when the system's Python lacks them.
inline std::string test_python() {
    const char* chosen = std::getenv("PELVANE_TEST_PYTHON");
    return chosen && *chosen ? chosen : "python3";
}

inline std::string source_path(const std::string& relative) {
    return std::string(PELVANE_SOURCE_DIR) + "/" + relative;
}

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelvane-storage-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& relative, const std::string& contents) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// A child process that is killed when this object goes away, or when the test process dies.
class Child {
  public:
    // `stdout_pipe`: keep the child's standard output readable through `read_line`.
    Child(const std::vector<std::string>& argv, bool stdout_pipe) {
        int fds[2] = {-1, -1};
        if (stdout_pipe && pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(stdout_pipe ? fds[1] : null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (stdout_pipe) {
            close(fds[1]);
            out_ = fdopen(fds[0], "r");
        }
    }
    ~Child() {
        if (out_ != nullptr) fclose(out_);
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    std::string read_line() {
        char buffer[4096];
        if (out_ == nullptr || std::fgets(buffer, sizeof buffer, out_) == nullptr) return {};
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

inline int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

inline bool wait_for_port(int port, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Runs a command to its end with a time limit and returns its standard output.
inline std::optional<std::string> run_command(const std::vector<std::string>& argv,
                                              std::chrono::seconds limit) {
    std::string command;
    for (const auto& a : argv) {
        std::string quoted = "'";
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += quoted + "' ";
    }
    command = "timeout " + std::to_string(limit.count()) + " " + command + "</dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The environment of an S3 test: nothing from the machine, instance metadata off, files in
// an empty home directory.
inline Environment isolated_env(const std::filesystem::path& home) {
    Environment env;
    env.vars["HOME"] = home.string();
    env.vars["AWS_EC2_METADATA_DISABLED"] = "true";
    env.vars["AWS_REGION"] = "us-east-1";
    env.vars["AWS_MAX_ATTEMPTS"] = "1";
    return env;
}

// A process of its own that outlives the test, in a session of its own, with no descriptor of
// the test's open (ctest waits for the test's output to close) but the write end of a pipe as
// its standard output: the read end is returned, or -1.
inline int spawn_detached(const std::vector<std::string>& argv) {
    // Made before forking: the test may have other threads, so the child only calls what is
    // safe after a fork.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t first = fork();
    if (first < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (first == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close_range(3, ~0U, 0);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    waitpid(first, nullptr, 0);
    return fds[0];
}

// A connection to the abstract Unix socket `name`, or -1.
inline int connect_abstract(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof addr.sun_path - 1);
    std::copy_n(name.data(), length, addr.sun_path + 1);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Up to `lines` lines from `fd`, or fewer when it closes first or `limit` passes.
inline std::vector<std::string> read_lines(int fd, std::size_t lines, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// A moto store of its own for each test, seeded, with the keys of its accounts. Stores come from
// a fork server shared by the test processes of a run (testdata/moto_server.py --fork-server):
// a store then costs a fork instead of starting Python and importing moto. Where no fork server
// can be had, the store is a child process started here.
class MotoServer {
  public:
    // `seed`: the seeding description of testdata/moto_server.py.
    explicit MotoServer(const nlohmann::json& seed) {
        const auto seed_file = dir_.write("seed.json", seed.dump());
        if (!from_fork_server(seed_file)) start_own(seed_file);
        if (!wait_for_port(port_, std::chrono::seconds(30)))
            throw std::runtime_error("moto is not listening");
    }
    ~MotoServer() {
        if (connection_ < 0) return;
        // The store ends when its connection closes; its end closes the other side.
        shutdown(connection_, SHUT_WR);
        read_lines(connection_, 1, std::chrono::seconds(10));
        close(connection_);
    }
    MotoServer(const MotoServer&) = delete;
    MotoServer& operator=(const MotoServer&) = delete;
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const nlohmann::json& keys() const { return keys_; }
    // An isolated environment with the IAM user's keys and the endpoint override.
    Environment env(const std::filesystem::path& home) const {
        Environment e = isolated_env(home);
        e.vars["AWS_ACCESS_KEY_ID"] = keys_["access_key_id"];
        e.vars["AWS_SECRET_ACCESS_KEY"] = keys_["secret_access_key"];
        e.vars["AWS_ENDPOINT_URL"] = endpoint();
        return e;
    }

  private:
    static std::string script() { return source_path("core/storage/testdata/moto_server.py"); }

    // One fork server per Python and version of the script.
    static std::string fork_server_name() {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(script(), ec);
        const std::string identity = test_python() + "\n" + script() + "\n" +
                                     std::to_string(written.time_since_epoch().count()) + "\n" +
                                     std::to_string(getuid());
        return "pelvane-moto-" + std::to_string(std::hash<std::string>{}(identity));
    }

    // The answer is the port and the keys, one line each; a fork server that was just leaving
    // closes the connection instead, and another is asked.
    bool from_fork_server(const std::string& seed_file) {
        const std::string name = fork_server_name();
        for (int attempt = 0; attempt < 3; ++attempt) {
            int fd = connect_abstract(name);
            if (fd < 0) {
                // It says when it listens, or ends its output at once when it cannot (another
                // listens already, or moto is missing).
                const int started =
                    spawn_detached({test_python(), script(), "--fork-server", name, "45"});
                if (started < 0) return false;
                read_lines(started, 1, std::chrono::seconds(60));
                close(started);
                fd = connect_abstract(name);
                if (fd < 0) continue;
            }
            const std::string request = seed_file + "\n";
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                const auto answer = read_lines(fd, 2, std::chrono::seconds(240));
                if (answer.size() == 2) {
                    port_ = std::stoi(answer[0]);
                    keys_ = nlohmann::json::parse(answer[1]);
                    connection_ = fd;
                    return true;
                }
            }
            close(fd);
        }
        return false;
    }

    void start_own(const std::string& seed_file) {
        server_.emplace(std::vector<std::string>{test_python(), script(), seed_file, "--accounts"},
                        true);
        const std::string port = server_->read_line();
        if (port.empty()) throw std::runtime_error("moto did not start");
        port_ = std::stoi(port);
        const std::string keys = server_->read_line();
        if (keys.empty()) throw std::runtime_error("seeding moto failed");
        keys_ = nlohmann::json::parse(keys);
    }

    TempDir dir_;
    int port_ = 0;
    int connection_ = -1;
    std::optional<Child> server_;
    nlohmann::json keys_;
};

// The loopback stub of testdata/credentials_stub.py; with `tls` (certificate and key files) it
// speaks HTTPS.
class CredentialsStub {
  public:
    explicit CredentialsStub(
        const nlohmann::json& conf,
        std::optional<std::pair<std::string, std::string>> tls = std::nullopt) {
        const auto conf_file = dir_.write("stub.json", conf.dump());
        std::vector<std::string> argv{
            test_python(), source_path("core/storage/testdata/credentials_stub.py"), conf_file};
        if (tls) {
            argv.push_back(tls->first);
            argv.push_back(tls->second);
            scheme_ = "https";
        }
        child_.emplace(argv, true);
        const std::string line = child_->read_line();
        if (line.empty()) throw std::runtime_error("credentials stub did not start");
        port_ = std::stoi(line);
    }
    std::string endpoint() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

  private:
    TempDir dir_;
    std::string scheme_ = "http";
    std::optional<Child> child_;
    int port_ = 0;
};

// The misbehaving S3 stand-in of testdata/hostile_s3.py, serving the files of `package_dir`
// under "pkg/" of every bucket, each bucket misbehaving in the way its name says; the buckets
// that swap a track file's version serve the later one from `later_dir`.
class HostileStore {
  public:
    explicit HostileStore(const std::string& package_dir, const std::string& later_dir = {}) {
        std::vector<std::string> argv{
            test_python(), source_path("core/storage/testdata/hostile_s3.py"), package_dir};
        if (!later_dir.empty()) argv.push_back(later_dir);
        child_.emplace(argv, true);
        const std::string line = child_->read_line();
        if (line.empty()) throw std::runtime_error("the hostile store did not start");
        port_ = std::stoi(line);
    }
    static constexpr const char* kSecretAccessKey = "hostile-secret";
    std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // An isolated environment with keys of its own and the endpoint override.
    Environment env(const std::filesystem::path& home) const {
        Environment e = isolated_env(home);
        e.vars["AWS_ACCESS_KEY_ID"] = "AKIDHOSTILE";
        e.vars["AWS_SECRET_ACCESS_KEY"] = kSecretAccessKey;
        e.vars["AWS_ENDPOINT_URL"] = endpoint();
        e.vars["AWS_MAX_ATTEMPTS"] = "3";
        return e;
    }

  private:
    std::optional<Child> child_;
    int port_ = 0;
};

}  // namespace pelvane::storage::testing
