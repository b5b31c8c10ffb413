// SPDX-License-Identifier: Apache-2.0
#include "datafile/run_context.h"

// Closes the files first; the counts are freed only if rows exist.
void close_run(run_context& ctx) {
    close_input(ctx.in_file);
    close_output(ctx.out_file);
    if (!ctx.counts.rows.empty()) free_imatrix(ctx.counts, ctx.n_subjects);
}
