// SPDX-License-Identifier: Apache-2.0
#include "datafile/count_form.h"

#include <algorithm>

#include "datafile/code_form.h"
#include "datafile/contingency_form.h"
#include "datafile/data_numbers.h"
#include "datafile/pattern_form.h"
#include "datafile/run_context.h"

void read_data(run_context& ctx) {
    ctx.counts = imatrix(ctx.n_subjects, ctx.n_categories);
    // The count form sets every cell; the others add up ratings from zero.
    if (ctx.table_type != 2) std::fill(ctx.counts.cells.begin(), ctx.counts.cells.end(), 0);
    switch (ctx.table_type) {
        case 1: read_contingency_form(ctx); break;
        case 2: read_count_form(ctx); break;
        case 3: read_code_form(ctx); break;
        case 4: read_pattern_form(ctx); break;
        default: break;  // the header accepts 1 to 4 only
    }
    // A whole number where the data have ended: SUBJECTS may be too small,
    // leaving data unread. Only the next word is looked at.
    if (next_word_is_a_count(ctx.in_file)) {
        ctx.warnings.push_back("the data file holds more numbers after the last subject: is SUBJECTS right?");
    }
}

void read_count_form(run_context& ctx) {
    data_row row;
    for (auto subject : ctx.counts.rows) {
        for (auto& cell : subject) cell = read_count(ctx, row);
        end_data_row(ctx, row);
    }
}
