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

void open_error(std::string_view name) {
    std::string message = "\n";
    message.append(name);
    message.append(" open error\n");
    print_message(message);
    exit_with(1);
}

void abandon_run(text_output& out, std::string_view name) {
    out.abandon();
    open_error(name);
}

int close_output(text_output& out) {
    if (out.close()) return 0;
    print_message("\n" + out.name() + " write error\n");
    return 255;
}

}  // namespace textio
