// tunelist: assembles the song list from a definition list and the fragments it includes,
// optionally renumbering the song entries into one running sequence.

#include <new>

#include "textio/console.h"
#include "textio/os_file.h"
#include "textio/text_input.h"
#include "textio/text_output.h"
#include "tunelist/assemble_list.h"

namespace {

[[noreturn]] void usage() {
    // "a program for managing tunebank.ini (the rest omitted)", in Shift_JIS.
    textio::print_message(
        "\ntunebank.ini\x82\xf0\x8a\xc7\x97\x9d\x82\xb7\x82\xe9\x82\xbd\x82\xdf\x82\xc9"
        "\x81\x69\x88\xc8\x89\xba\x97\xaa\x81\x6a\x82\xd5\x82\xeb\x82\xae\x82\xe7\x82\xde\n");
    textio::print_message("ex: tunelist input_file<*.def> output_file option\n");
    textio::exit_with(1);
}

int run(const char* list_name, const char* output_name, bool renumber) {
    textio::text_input definitions;
    textio::open_input_or_exit(definitions, list_name);
    if (auto refused = tunelist::refuse_output(definitions, output_name)) textio::open_error(*refused);

    textio::text_output out;
    if (!out.open(output_name)) textio::open_error(output_name);
    if (auto failed = tunelist::assemble_list(definitions, out, renumber)) {
        out.abandon();  // the old song list stays
        textio::open_error(*failed);
    }
    definitions.close();
    return textio::finish(textio::close_output(out));
}

}  // namespace

int main(int argc, char** argv) {
    textio::os::prepare_process();
    if (argc < 3) usage();
    try {
        return run(argv[1], argv[2], argc > 3);  // any third word, even an empty one, renumbers
    } catch (const std::bad_alloc&) {
        // Lines are read in place; only an include line's fragment name is ever copied, so it
        // is a line of the definition list that memory could not hold. The output, unwound,
        // is left as it was.
        textio::open_error(argv[1]);
    }
}
