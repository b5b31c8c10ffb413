#include "run/program_flow.h"

int main(int argc, char** argv) {
    console con;
    attach_output(con.out, 1, false);
    attach_output(con.err, 2, false);
    return run_program(argc, argv, con);
}
