// Program entry of the pelvane command.
#include <malloc.h>

#include "cli/run.hpp"

int main(int argc, char** argv) {
    // Buffers of a megabyte and more (digest parts, document texts) are mapped and unmapped
    // whole: with glibc's adaptive threshold they would settle in per-thread arenas, and the
    // many short-lived reader threads of an S3 digest run would keep hundreds of MiB resident.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    return pelvane::cli::run(argc, argv);
}
