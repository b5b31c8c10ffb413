// SPDX-License-Identifier: Apache-2.0
// The numbers of the data and the ends of the data rows, shared by the
// readers of all four data forms.
#pragma once

#include <cstdint>

#include "datafile/text_input.h"
#include "datafile/run_context.h"

// The data row being read.
struct data_row {
    bool number_missing = false;  // the file ended before a number of this row
    number_token token;           // the last number read
};

// The width of a number's echo.
inline constexpr int echo_width = 7;

// What read_number does with a token that is not a plain 16-bit number:
// 0 for a missing one (and the row counts as incomplete); the run ends for
// the others.
std::int16_t take_unusual_token(run_context& ctx, data_row& row);

// Ends the run with "Bad data in input file..." (after the echo).
[[noreturn]] void reject_data(run_context& ctx);

// Reads the next number of the data. The file ending first makes it
// missing: the result is 0 and the row counts as incomplete. Something that
// is not a number ends the run with "Bad data in input file..." without an
// echo; a number beyond 16 bits is echoed exactly and ends the run the same way.
inline std::int16_t read_number(run_context& ctx, data_row& row) {
    int value;
    if (read_plain_number(ctx.in_file, value)) return static_cast<std::int16_t>(value);
    read_number_token(ctx.in_file, row.token);
    if (row.token.kind == number_token::number && row.token.in_range) return row.token.value;
    return take_unusual_token(ctx, row);
}

// Echoes a number of the data: "%-7d".
inline void echo_number(run_context& ctx, std::int16_t value) {
    if (value >= 0 && value < 10000) {
        put_small_int(ctx.out_file, value, echo_width);
    } else {
        put_int(ctx.out_file, value, echo_width);
    }
}

// read_number, then its echo; a negative number ends the run with
// "Bad data in input file..." right after its echo.
inline std::int16_t read_count(run_context& ctx, data_row& row) {
    std::int16_t value = read_number(ctx, row);
    echo_number(ctx, value);
    if (value < 0) reject_data(ctx);
    return value;
}

// Ends the run with "Incomplete data in input file...".
[[noreturn]] void reject_incomplete_data(run_context& ctx);

// Ends an echo row with its line end; a row in which a number was missing
// then ends the run with "Incomplete data in input file...".
inline void end_data_row(run_context& ctx, data_row& row) {
    put_line_end(ctx.out_file);
    if (row.number_missing) reject_incomplete_data(ctx);
}
