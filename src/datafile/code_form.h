// SPDX-License-Identifier: Apache-2.0
// The code form of the data (TABLE 3).
#pragma once

#include <cstdint>

#include "datafile/data_numbers.h"

// SUBJECTS rows of RATERS codes: 0 for no rating, 1 to CATEGORIES for a
// rating in that category.
void read_code_form(run_context& ctx);

// Reads and echoes one rater's code; a negative code or one above
// CATEGORIES ends the run with "Bad data in input file..." after its echo.
inline std::int16_t read_code(run_context& ctx, data_row& row) {
    std::int16_t code = read_count(ctx, row);
    if (code > ctx.n_categories) reject_data(ctx);
    return code;
}
