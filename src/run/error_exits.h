// The two error exits of a run. Neither returns: each ends the run with
// exit status 1 by throwing run_failure, which only the entry function
// (run_program) catches; it then writes the error block naming the message
// and closes whatever is still open.
#pragma once

#include <string_view>

struct run_context;

// Thrown by fatal_error: the run has failed with `message`.
struct run_failure {
    std::string_view message;
};

// Writes the error note ("\n" and the message) into the report file when
// it is open, closes the run (close_run) and ends it with fatal_error: with
// `message`, or with "Could not write the output file..." when a write to
// the report file has failed.
[[noreturn]] void fail_run(run_context& ctx, std::string_view message);
// Ends the run with `message` in the error block; the report file keeps
// what was written to it.
[[noreturn]] void fatal_error(std::string_view message);
