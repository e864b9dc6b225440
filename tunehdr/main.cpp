// tunehdr: writes the C header mus_def.h from a song list, one #define per song entry.

#include <new>
#include <string>

#include "textio/console.h"
#include "textio/os_file.h"
#include "textio/text_input.h"
#include "textio/text_output.h"
#include "tunehdr/make_header.h"

namespace {

[[noreturn]] void usage() {
    textio::print_message("ex: tunehdr input_file<*.ini>\n");
    textio::exit_with(1);
}

int run(const char* list_name) {
    textio::text_input list;
    textio::open_input_or_exit(list, list_name);
    if (tunehdr::header_is_the_list(list)) textio::open_error(tunehdr::header_name);

    textio::text_output header;
    if (!header.open(tunehdr::header_name)) textio::open_error(tunehdr::header_name);
    if (!tunehdr::make_header(list, header)) {
        header.abandon();  // the old mus_def.h stays
        textio::open_error(list_name);
    }
    list.close();
    return textio::finish(textio::close_output(header));
}

}  // namespace

int main(int argc, char** argv) {
    textio::os::prepare_process();
    if (argc < 2) usage();
    try {
        return run(argv[1]);
    } catch (const std::bad_alloc&) {
        // Memory ran out while a line of the song list was held. The header, unwound, is left as
        // it was.
        textio::open_error(argv[1]);
    }
}
