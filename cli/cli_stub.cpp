// Keeps pelvane_cli non-empty while the front end is being written.
namespace pelvane::cli {
int cli_library_marker = 0;
}
