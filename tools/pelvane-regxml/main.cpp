// pelvane-regxml FILE: prints the RegXML fragment of an MXF file's header metadata, for tests and
// for anyone looking at what a track file declares.
#include <cstdio>
#include <string>
#include <string_view>

#include "mxf/mxf_fragment.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: pelvane-regxml FILE\n"
    "Prints the RegXML fragment of the header metadata of the MXF file FILE on standard output.\n"
    "A file whose name starts with \"-\" is given as ./-name.\n";

int usage(std::FILE* out, int status) {
    if (std::fwrite(kUsage.data(), 1, kUsage.size(), out) != kUsage.size() || std::fflush(out)) {
        return status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        const std::string_view argument = argv[1];
        if (argument == "-h" || argument == "--help") return usage(stdout, 0);
    }
    // No option is known but help: an argument that looks like one is a mistake, not a file.
    if (argc != 2 || argv[1][0] == '-') return usage(stderr, 2);
    auto xml = pelvane::mxf::mxf_file_to_regxml(argv[1], {});
    if (!xml) {
        std::string message = xml.error().message() + "\n";
        std::fputs(message.c_str(), stderr);
        return 1;
    }
    if (std::fwrite(xml->data(), 1, xml->size(), stdout) != xml->size() || std::fflush(stdout)) {
        std::fputs("failed writing to standard output\n", stderr);
        return 1;
    }
    return 0;
}
