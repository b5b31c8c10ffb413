// The numbers of the data and the ends of the data rows, shared by the
// readers of all four data forms.
#pragma once

#include <cstdint>

#include "input/text_input.h"

struct run_context;

// The data row being read.
struct data_row {
    bool number_missing = false;  // the file ended before a number of this row
    number_token token;           // the last number read
};

// Reads the next number of the data. The file ending first makes it
// missing: the result is 0 and the row counts as incomplete. Something that
// is not a number ends the run with "Bad data in input file..." without an
// echo; a number beyond 16 bits is echoed exactly and ends the run the same way.
std::int16_t read_number(run_context& ctx, data_row& row);

// Echoes a number of the data: "%-7d".
void echo_number(run_context& ctx, std::int16_t value);

// read_number, then its echo; a negative number ends the run with
// "Bad data in input file..." right after its echo.
std::int16_t read_count(run_context& ctx, data_row& row);

// Ends an echo row with its line end; a row in which a number was missing
// then ends the run with "Incomplete data in input file...". Starts the next row.
void end_data_row(run_context& ctx, data_row& row);
