// SPDX-License-Identifier: Apache-2.0
// The one way a run ends early: fatal_error throws run_failure, which only
// the program's entry function catches; it then writes the error block
// naming the message and closes whatever is still open.
#pragma once

#include <string>
#include <string_view>

// Thrown by fatal_error: the run has failed with `message`. The message is
// owned, so that one built at run time (naming a file, a line) outlives
// the code that built it.
struct run_failure {
    std::string message;
};

// Ends the run with `message` in the error block; the report file keeps
// what was written to it.
[[noreturn]] void fatal_error(std::string_view message);
