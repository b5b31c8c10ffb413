/*
 * Ends a failed run: fail_run notes the message in an open report and closes the run, then
 * fatal_error throws.
 */
#include "run/error_exits.h"

#include "run/program_flow.h"
#include "run/run_context.h"

void fail_run(run_context& ctx, std::string_view message) {
    if (is_open(ctx.out_file)) {
        put_text(ctx.out_file, "\n");
        put_text(ctx.out_file, message);
    }
    close_run(ctx);
    fatal_error(message);
}

void fatal_error(std::string_view message) { throw run_failure{message}; }
