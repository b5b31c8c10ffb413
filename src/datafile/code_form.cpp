// SPDX-License-Identifier: Apache-2.0
#include "datafile/code_form.h"

#include "datafile/data_numbers.h"
#include "datafile/error_exits.h"
#include "base/messages.h"
#include "datafile/run_context.h"

// Turns each row's codes into counts per category, one subject a row, and keeps the codes
// themselves when keep_raters is set.
void read_code_form(run_context& ctx) {
    data_row row;
    for (auto subject : ctx.counts.rows) {
        for (int rater = 0; rater < ctx.n_raters; ++rater) {
            std::int16_t code = read_code(ctx, row);
            // Code 3 raises cell 2; code 0 raises none.
            if (code > 0) ++subject[code - 1];
            if (ctx.keep_raters) ctx.rater_codes.push_back(code);
        }
        if (ctx.keep_raters) ctx.rater_times.push_back(1);
        end_data_row(ctx, row);
    }
}
