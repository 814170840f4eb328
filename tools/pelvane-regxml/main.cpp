// pelvane-regxml FILE: prints the RegXML fragment of an MXF file's header metadata, for tests and
// for anyone looking at what a track file declares.
#include <cstdio>
#include <string>

#include "mxf/mxf_fragment.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pelvane-regxml FILE\n", stderr);
        return 1;
    }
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
