// SPDX-License-Identifier: Apache-2.0
#include <csignal>

#include "run/program_flow.h"

int main(int argc, char** argv) {
    // A console that has gone away must not end the run: its writes fail
    // unnoticed, and a report name that is a pipe gets a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    console con;
    attach_output(con.out, 1, false);
    attach_output(con.err, 2, false);
    return run_program(argc, argv, con);
}
