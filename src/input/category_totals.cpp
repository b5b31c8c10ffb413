// SPDX-License-Identifier: Apache-2.0
#include "input/category_totals.h"

#include <algorithm>
#include <cstdint>

#include "run/error_exits.h"
#include "run/messages.h"
#include "run/run_context.h"

// Adds up the cells of `ctx.counts.rows` by column, then writes a line for each category, numbered
// from 1, and a line with the grand total. Each row must hold at least `ctx.n_categories` cells,
// as the inner loop takes its bound from the totals and not from the row.
void write_category_totals(run_context& ctx) {
    int_vector category_totals = ivector(ctx.n_categories);
    std::fill(category_totals.begin(), category_totals.end(), 0);
    std::int32_t* const total = category_totals.data();
    const std::size_t k = category_totals.size();
    for (auto subject : ctx.counts.rows) {
        const std::int16_t* const x = subject.data();
        // The cells are never negative: a subject is rated when they add up to more than 0.
        std::int32_t ratings = 0;
        for (std::size_t j = 0; j < k; ++j) {
            total[j] += x[j];
            ratings += x[j];
        }
        // Checked while summing, before the table's heading is put out, so a subject without
        // ratings fails the run ahead of the table.
        if (ratings == 0) fail_run(ctx, messages::subject_without_rating);
    }
    put_text(ctx.out_file, "\nCategory  Ratings\n");
    std::int32_t grand_total = 0;
    for (std::size_t j = 0; j < category_totals.size(); ++j) {
        put_raw(ctx.out_file, "  # ");
        put_int(ctx.out_file, static_cast<long>(j + 1), 2);
        put_raw(ctx.out_file, "    ");
        put_int(ctx.out_file, category_totals[j]);
        put_text(ctx.out_file, "\n");
        grand_total += category_totals[j];
    }
    put_raw(ctx.out_file, "Total     ");
    put_int(ctx.out_file, grand_total);
    put_raw(ctx.out_file, " (Ratings/Rater : ");
    // The cast keeps the fraction: 45 ratings with 6 raters give 7.5.
    put_fixed3(ctx.out_file, static_cast<double>(grand_total) / ctx.n_raters);
    put_text(ctx.out_file, ")\n");
    free_ivector(category_totals);
}
