// SPDX-License-Identifier: Apache-2.0
#include "datafile/data_numbers.h"

#include "datafile/error_exits.h"
#include "base/messages.h"

// Sorts out the tokens that read_number cannot return as they are, and holds the two exits for
// wrong and missing data.
std::int16_t take_unusual_token(run_context& ctx, data_row& row) {
    const number_token& token = row.token;
    if (token.kind == number_token::missing) {
        // Only marked here: the row's echo is finished before end_data_row ends the run.
        row.number_missing = true;
        return 0;
    }
    if (token.kind == number_token::not_a_number) reject_data(ctx);
    // A number beyond 16 bits, echoed exactly.
    put_padded(ctx.out_file, token.text, echo_width);
    reject_data(ctx);
}

void reject_data(run_context& ctx) { fail_run(ctx, messages::bad_data); }

void reject_incomplete_data(run_context& ctx) { fail_run(ctx, messages::incomplete_data); }
