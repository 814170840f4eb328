// Parses the command line, dispatches to a command and turns its outcome into the exit status.
#pragma once

namespace pelvane::cli {

int run(int argc, char** argv);

}  // namespace pelvane::cli
