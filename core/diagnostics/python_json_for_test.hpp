// Test helper: re-serialises a JSON text with Python's json.dumps(indent=2, ensure_ascii=False).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace pelvane::diagnostics::testing {

struct PythonResult {
    bool available = false;  // false only when python3 cannot be started at all
    int exit_status = -1;    // python's exit status; non-zero when it rejected the input
    std::string output;
};

inline PythonResult python_pretty(const std::string& json_text) {
    namespace fs = std::filesystem;
    std::random_device seed;
    const fs::path file = fs::temp_directory_path() / ("pelvane-diag-" + std::to_string(seed()) +
                                                       std::to_string(seed()) + ".json");
    {
        std::ofstream out(file, std::ios::binary);
        out << json_text;
    }
    std::string quoted_file = "'";
    for (char c : file.string())
        quoted_file += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted_file += "'";
    const std::string command =
        "python3 -c \"import json,sys; v=json.load(open(sys.argv[1],encoding='utf-8')); "
        "sys.stdout.buffer.write(json.dumps(v,indent=2,ensure_ascii=False).encode('utf-8'))\" " +
        quoted_file + " </dev/null";
    PythonResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        fs::remove(file);
        return result;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    fs::remove(file);
    // The shell answers 127 when python3 is not installed; any other failure is python's verdict.
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.available = exit_status != 127;
    result.exit_status = exit_status;
    return result;
}

}  // namespace pelvane::diagnostics::testing
