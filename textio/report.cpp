#include "textio/report.h"

#include <cstdlib>
#include <string>

namespace textio {

namespace {

text_output& console() {
    static text_output out;
    static bool opened = false;
    if (!opened) {
        out.open_standard_output();
        opened = true;
    }
    return out;
}

}  // namespace

void prepare_process() { os::prepare_process(); }

void print_message(std::string_view text) { console().write_text(text); }

void exit_with(int status) {
    console().flush();
    std::exit(status);
}

// The name is printed as it stands, never copied: it may be far longer than any file's.
void open_error(std::string_view name) {
    print_message("\n");
    print_message(name);
    print_message(" open error\n");
    exit_with(1);
}

void abandon_run(text_output& out, std::string_view name) {
    out.abandon();
    open_error(name);
}

int close_output(text_output& out) {
    if (out.close()) return 0;
    print_message("\n");
    print_message(out.name());
    print_message(" write error\n");
    return 255;
}

}  // namespace textio
