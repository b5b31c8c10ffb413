// SPDX-License-Identifier: Apache-2.0
#include "datafile/category_totals.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "datafile/error_exits.h"
#include "base/messages.h"
#include "datafile/run_context.h"

// Adds up the count matrix by category and by subject in one pass, so the report's totals, the
// check for unrated subjects and the warning about too many ratings come from the same cells. It
// needs the counts already read and RATERS set from the header. Nothing of the table is written
// until every subject has passed the check.
void write_category_totals(run_context& ctx) {
    int_vector category_totals = ivector(ctx.n_categories);
    std::fill(category_totals.begin(), category_totals.end(), 0);
    std::int32_t* const total = category_totals.data();
    const std::size_t k = category_totals.size();
    // Count-form subjects with more ratings than RATERS: a sign that RATERS,
    // or a row, is wrong (the other forms cannot have them).
    long over = 0;
    long first_over = 0;
    std::int32_t first_over_ratings = 0;
    long subject_number = 0;
    for (auto subject : ctx.counts.rows) {
        const std::int16_t* const x = subject.data();
        // The cells are never negative: a subject is rated when they add up to more than 0.
        std::int32_t ratings = 0;
        for (std::size_t j = 0; j < k; ++j) {
            // A total fits 32 bits: the header allows at most 11000 cells of at most 32767 each,
            // about 360 million.
            total[j] += x[j];
            ratings += x[j];
        }
        if (ratings == 0) fail_run(ctx, messages::subject_without_rating);
        ++subject_number;
        // over rises only for rows past RATERS, and the first of them is kept: with RATERS 5 and
        // sums 5, 6, 8, over ends at 2 and the warning names subject 2 with 6 ratings.
        if (ratings > ctx.n_raters && over++ == 0) {
            first_over = subject_number;
            first_over_ratings = ratings;
        }
    }
    if (over > 0) {
        const std::string raters = "RATERS (" + std::to_string(ctx.n_raters) + "): is RATERS right?";
        ctx.warnings.push_back(over == 1 ? "subject " + std::to_string(first_over) + " has " +
                                               std::to_string(first_over_ratings) + " ratings, more than " + raters
                                         : std::to_string(over) + " subjects, the first subject " +
                                               std::to_string(first_over) + ", with " +
                                               std::to_string(first_over_ratings) + " ratings, more than " + raters);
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
    // The cast keeps the fraction: 29 ratings by 3 raters give 9.667, not 9. The header demands at
    // least 2 raters, so the divisor is not 0.
    put_fixed3(ctx.out_file, static_cast<double>(grand_total) / ctx.n_raters);
    put_text(ctx.out_file, ")\n");
    free_ivector(category_totals);
}
