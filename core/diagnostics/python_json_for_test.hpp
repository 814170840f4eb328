// Test helper: re-serialises a JSON text with Python's json.dumps(indent=2, ensure_ascii=False).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace pelvane::diagnostics::testing {

// No value when python3 cannot be run.
inline std::optional<std::string> python_pretty(const std::string& json_text) {
    namespace fs = std::filesystem;
    std::random_device seed;
    const fs::path file = fs::temp_directory_path() / ("pelvane-diag-" + std::to_string(seed()) +
                                                       std::to_string(seed()) + ".json");
    {
        std::ofstream out(file, std::ios::binary);
        out << json_text;
    }
    const std::string command =
        "python3 -c \"import json,sys; v=json.load(open(sys.argv[1],encoding='utf-8')); "
        "sys.stdout.buffer.write(json.dumps(v,indent=2,ensure_ascii=False).encode('utf-8'))\" '" +
        file.string() + "' </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        fs::remove(file);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    fs::remove(file);
    if (status != 0) return std::nullopt;
    return output;
}

}  // namespace pelvane::diagnostics::testing
