// tunelist: assembles the song list from a definition list and the fragments it includes,
// optionally renumbering the song entries into one running sequence.

#include "textio/report.h"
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

int assemble(const char* list_name, const char* output_name, bool renumber) {
    textio::text_input definitions;
    if (!definitions.open(list_name)) textio::open_error(list_name);
    if (auto refused = tunelist::refuse_output(definitions, output_name)) textio::open_error(*refused);

    textio::text_output out;
    if (!out.open(output_name)) textio::open_error(output_name);
    if (auto failed = tunelist::assemble_list(definitions, out, renumber))
        textio::abandon_run(out, *failed);
    definitions.close();
    return textio::close_output(out);
}

}  // namespace

int main(int argc, char** argv) {
    textio::prepare_process();
    if (argc < 3) usage();
    // Any third word, even an empty one, switches renumbering on.
    textio::run_tool([&] { return assemble(argv[1], argv[2], argc > 3); });
}
