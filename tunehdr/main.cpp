// tunehdr: writes the C header mus_def.h from a song list, one #define per song entry.

#include "textio/report.h"
#include "tunehdr/make_header.h"

namespace {

[[noreturn]] void usage() {
    textio::print_message("ex: tunehdr input_file<*.ini>\n");
    textio::exit_with(1);
}

// A list that is the header file itself is refused before the header is opened, so the file being
// read is never opened for writing.
int make(const char* list_name) {
    textio::text_input list;
    if (!list.open(list_name)) textio::open_error(list_name);
    if (tunehdr::header_is_the_list(list)) textio::open_error(tunehdr::header_name);

    textio::text_output header;
    if (!header.open(tunehdr::header_name)) textio::open_error(tunehdr::header_name);
    if (!tunehdr::make_header(list, header)) textio::abandon_run(header, list_name);
    list.close();
    return textio::close_output(header);
}

}  // namespace

// Only argv[1] is read; any further arguments are ignored.
int main(int argc, char** argv) {
    textio::prepare_process();
    if (argc < 2) usage();
    textio::run_tool([&] { return make(argv[1]); });
}
