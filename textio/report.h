#pragma once

#include <string_view>

#include "textio/text_output.h"

// What a run tells its user and how it ends. Messages go to standard output under the same
// writing rules as the files (each LF as CR LF), buffered and written out when the run ends; a
// failure to show them does not change the exit status, which speaks for the files:
// - 0: the output was written;
// - 1: the usage text, or "\n<name> open error\n" for a file that cannot be opened or read, or
//   that the run refuses to overwrite; the old output stays;
// - 255: "\n<output> write error\n", a write, the close or the publishing of the output failed;
//   the old output stays.
namespace textio {

// Before anything else: standard streams that are closed at start are opened on the null device,
// and a write to a closed pipe or past a file-size limit becomes a failed write, never a signal.
void prepare_process();

void print_message(std::string_view text);

// Writes out the messages and ends the process with `status`.
[[noreturn]] void exit_with(int status);

// "\n<name> open error\n", then exit status 1.
[[noreturn]] void open_error(std::string_view name);

// A run that failed at the file `name`: the new output is dropped, so that the old one stays
// (an output written in place keeps what was written), then as open_error().
[[noreturn]] void abandon_run(text_output& out, std::string_view name);

// Closes the tool's output: 0, or 255 after "\n<name> write error\n".
int close_output(text_output& out);

// Runs a tool's work, which gives its exit status, writes out the messages and ends the process.
// Memory that runs out is a result like any other: a block that cannot grow to hold a line is a
// read error of that file (an open error), an output's buffer that cannot be had is its write
// error.
template <class Work>
[[noreturn]] void run_tool(Work work) {
    exit_with(work());
}

}  // namespace textio
