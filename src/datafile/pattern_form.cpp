// SPDX-License-Identifier: Apache-2.0
#include "datafile/pattern_form.h"

#include <array>
#include <cstdint>

#include "datafile/code_form.h"
#include "datafile/data_limits.h"
#include "datafile/data_numbers.h"
#include "datafile/error_exits.h"
#include "base/messages.h"
#include "datafile/run_context.h"

// Expands each pattern into as many subjects as its frequency says, raising the same cells for
// each of them.
void read_pattern_form(run_context& ctx) {
    std::array<std::int16_t, max_raters> pattern_codes{};
    int next_subject = 0;
    data_row row;
    while (next_subject < ctx.n_subjects) {
        for (int rater = 0; rater < ctx.n_raters; ++rater) pattern_codes[rater] = read_code(ctx, row);
        int frequency = read_count(ctx, row);
        // With SUBJECTS 10 and 8 filled, a frequency of 3 gives 11 and ends the run before a row
        // outside the table is touched.
        if (next_subject + frequency > ctx.n_subjects) fail_run(ctx, messages::too_many_subjects);
        if (ctx.keep_raters && frequency > 0) {
            ctx.rater_codes.insert(ctx.rater_codes.end(), pattern_codes.begin(), pattern_codes.begin() + ctx.n_raters);
            ctx.rater_times.push_back(frequency);
        }
        for (; frequency > 0; --frequency, ++next_subject) {
            auto subject = ctx.counts.rows[next_subject];
            for (int rater = 0; rater < ctx.n_raters; ++rater) {
                if (pattern_codes[rater] > 0) ++subject[pattern_codes[rater] - 1];
            }
        }
        // At the end of the file the frequency reads as 0 and would never advance the loop; this
        // call ends the run instead.
        end_data_row(ctx, row);
    }
}
