// SPDX-License-Identifier: Apache-2.0
#include "datafile/error_exits.h"

#include "base/messages.h"
#include "datafile/run_context.h"

void fail_run(run_context& ctx, std::string_view message) {
    if (is_open(ctx.out_file)) {
        put_text(ctx.out_file, "\n");
        put_text(ctx.out_file, message);
    }
    close_run(ctx);
    // A report that could not be written whole is the first thing to mend.
    fatal_error(ctx.out_file.write_failed ? messages::cannot_write : message);
}
