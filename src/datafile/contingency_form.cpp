// SPDX-License-Identifier: Apache-2.0
#include "datafile/contingency_form.h"

#include "datafile/data_numbers.h"
#include "datafile/error_exits.h"
#include "base/messages.h"
#include "datafile/run_context.h"

// Spreads the table of two raters over the subjects' rows, giving each subject two ratings;
// next_subject runs on from cell to cell.
void read_contingency_form(run_context& ctx) {
    int next_subject = 0;
    data_row row;
    for (int a = 0; a < ctx.n_categories; ++a) {
        for (int b = 0; b < ctx.n_categories; ++b) {
            int subjects = read_count(ctx, row);
            // Tested before the fill, so next_subject stays inside the row table.
            if (next_subject + subjects > ctx.n_subjects) fail_run(ctx, messages::too_many_subjects);
            if (ctx.keep_raters && subjects > 0) {
                // Rater 1 gave the row's category, rater 2 the column's.
                ctx.rater_codes.push_back(static_cast<std::int16_t>(a + 1));
                ctx.rater_codes.push_back(static_cast<std::int16_t>(b + 1));
                ctx.rater_times.push_back(subjects);
            }
            for (; subjects > 0; --subjects, ++next_subject) {
                auto subject = ctx.counts.rows[next_subject];
                // On the diagonal a equals b, so the same cell rises twice, to 2.
                ++subject[a];
                ++subject[b];
            }
        }
        end_data_row(ctx, row);
    }
    // Missing numbers have already ended the run in end_data_row; here the table was whole but its
    // sum too small.
    if (next_subject < ctx.n_subjects) fail_run(ctx, messages::incomplete_data);
}
