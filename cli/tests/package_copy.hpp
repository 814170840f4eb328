// Test helper: a fresh copy of the bundled sample package in a temporary directory of its own,
// removed again with everything the test put in it, and the file edits the tests make to it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/tests/run_binary.hpp"

namespace pelvane::cli::testing {

// The SHA-1 of `bytes` in Base64, as a packing list gives it.
inline std::string pkl_sha1(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    text.resize(static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, length)));
    return text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replaces the first `from` in the file, in place.
inline void replace_in(const std::filesystem::path& path, const std::string& from,
                       const std::string& to) {
    std::string text = read_file(path);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_file(path, text);
}

class PackageCopy {
  public:
    // `tag` names the directory, so that tests running at once never share one.
    explicit PackageCopy(const std::string& tag)
        : root_(std::filesystem::temp_directory_path() /
                ("pelvane-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::copy(source_path("examples/ht-imp"), root_);
        root_ = std::filesystem::canonical(root_);
    }
    ~PackageCopy() {
        // A test may have taken read permission away from some file.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(root_, ignored);
    }
    PackageCopy(const PackageCopy&) = delete;
    PackageCopy& operator=(const PackageCopy&) = delete;

    std::filesystem::path file(const std::string& name) const { return root_ / name; }
    std::string path() const { return root_.string(); }

  private:
    std::filesystem::path root_;
};

}  // namespace pelvane::cli::testing
