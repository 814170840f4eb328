// Program entry of the pelvane command.
#include "cli/run.hpp"

int main(int argc, char** argv) {
    return pelvane::cli::run(argc, argv);
}
