// SPDX-License-Identifier: Apache-2.0
#include "base/interrupts.h"
#include "base/platform_files.h"
#include "app/program_flow.h"
#include "stats/numeric/extended.h"

// Sets up arithmetic, console and interrupts before any output, then hands both streams to
// run_program, whose result becomes the exit status.
int main(int argc, char** argv) {
    prepare_extended_arithmetic();
    prepare_console();
    prepare_interrupts();
    console con;
    attach_output(con.out, 1, false);
    attach_output(con.err, 2, false);
    return run_program(argc, argv, con);
}
