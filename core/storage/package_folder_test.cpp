// Names below a folder held open: links inside, out and back in, names that lead nowhere, and
// paths that are longer than a path may be only with the folder's own path in front.
#include "core/storage/package_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/storage/long_path_test_support.hpp"
#include "core/storage/test_support.hpp"

namespace pelvane::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The bytes the folder's open of `path` reads, or the system's error text.
std::string read_through(const PackageFolder& folder, const std::string& path) {
    const auto fd = folder.open(path, O_RDONLY);
    if (!fd) return std::error_code(fd.error(), std::generic_category()).message();
    char buffer[64];
    const ssize_t length = ::read(*fd, buffer, sizeof buffer);
    ::close(*fd);
    return length < 0 ? std::string("read failed") : std::string(buffer, length);
}

TEST(PackageFolder, ResolvesNamesBelowTheFolderWhateverTheFoldersOwnPath) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    // The folder's own path is about 2,000 bytes: with it in front, the deep names below run
    // past what a path may be.
    fs::path root = base;
    for (int i = 0; i < 8; ++i) root /= std::string(240, static_cast<char>('a' + i));
    fs::create_directories(root / "sub");
    std::ofstream(root / "in.mxf") << "inside";
    std::ofstream(base / "outside.mxf") << "outside";
    fs::create_symlink("../in.mxf", root / "sub" / "up.mxf");
    fs::create_symlink(root / "in.mxf", root / "absolute.mxf");
    fs::create_symlink("../" + root.filename().native() + "/in.mxf", root / "back.mxf");
    fs::create_symlink(base / "outside.mxf", root / "out.mxf");
    fs::create_symlink("nowhere.mxf", root / "dangling.mxf");
    fs::create_symlink("loop.mxf", root / "loop.mxf");
    std::string deep;
    for (int i = 0; i < 10; ++i) deep += std::string(250, 'd') + "/";
    ASSERT_TRUE(testing::write_below(root, deep + "file.mxf", "deep"));
    const int first = ::open((root.native() + "/" + deep.substr(0, 251)).c_str(), O_PATH);
    ASSERT_GE(first, 0);
    EXPECT_EQ(::symlinkat((root / "in.mxf").c_str(), first, "abs.mxf"), 0);
    ::close(first);
    using Kind = Resolution::Kind;
    const struct {
        std::string name;
        Kind kind;
        std::string path;  // Inside: below the folder; Outside: absolute
        int error;         // NoFile
        std::string read;  // what the folder's open of the joined path reads
    } cases[] = {
        {"in.mxf", Kind::Inside, "in.mxf", 0, "inside"},
        {"./sub//up.mxf", Kind::Inside, "in.mxf", 0, "inside"},
        {"absolute.mxf", Kind::Inside, "in.mxf", 0, "inside"},
        {"back.mxf", Kind::Inside, "in.mxf", 0, "inside"},
        {deep + "file.mxf", Kind::Inside, deep + "file.mxf", 0, "deep"},
        // An absolute link far below the folder: its target is a path the system resolves.
        {deep.substr(0, 251) + "abs.mxf", Kind::Inside, "in.mxf", 0, "inside"},
        {"", Kind::Inside, "", 0, "read failed"},
        {"out.mxf", Kind::Outside, (base / "outside.mxf").native(), 0, "outside"},
        {"dangling.mxf", Kind::NoFile, "", ENOENT, "No such file or directory"},
        {"loop.mxf", Kind::NoFile, "", ELOOP, "Too many levels of symbolic links"},
        {"in.mxf/x", Kind::NoFile, "", ENOTDIR, "Not a directory"},
        {deep + "missing.mxf", Kind::NoFile, "", ENOENT, "No such file or directory"},
    };
    const PackageFolder folder(root);
    ASSERT_GE(folder.fd(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 80));
        const Resolution resolved = folder.resolve(c.name);
        EXPECT_EQ(resolved.kind, c.kind);
        if (c.kind == Kind::NoFile) {
            EXPECT_EQ(resolved.error, c.error);
        } else {
            EXPECT_EQ(resolved.path, c.path);
        }
        const std::string joined = c.name.empty() ? root.native() : root.native() + "/" + c.name;
        EXPECT_EQ(read_through(folder, joined), c.read);
    }
    // A path elsewhere is looked up as given.
    EXPECT_EQ(read_through(folder, (base / "outside.mxf").native()), "outside");
    EXPECT_FALSE(folder.below((base / "outside.mxf").native()));
    EXPECT_FALSE(folder.below(root.native() + "x/in.mxf"));
    const auto deep_file = folder.stat(root.native() + "/" + deep + "file.mxf");
    ASSERT_TRUE(deep_file);
    EXPECT_EQ(deep_file->st_size, 4);
    const auto link = folder.stat(root.native() + "/dangling.mxf", false);
    ASSERT_TRUE(link);
    EXPECT_TRUE(S_ISLNK(link->st_mode));
    testing::empty_folder(base);
}

}  // namespace
}  // namespace pelvane::storage
