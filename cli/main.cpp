// Program entry of the pelvane command.
#include <fmt/core.h>

int main(int argc, char** argv) {
    (void)argv;
    fmt::print(argc < 2 ? stderr : stdout, "Usage: pelvane <COMMAND>\n\nCommands:\n  validate  Validate an IMF package\n  cpl       Show the details of a CPL\n");
    return argc < 2 ? 2 : 0;
}
