/*
 * Reads the numbers of a data row and echoes them to the output file. A missing number does not
 * fail the run at once: it is noted in the row and read as 0, and `end_data_row`, called after the
 * row's last number, ends the echoed line before it fails.
 */
#include "input/data_numbers.h"

#include "run/error_exits.h"
#include "run/messages.h"
#include "run/run_context.h"

namespace {

constexpr int echo_width = 7;

}  // namespace

std::int16_t read_number(run_context& ctx, data_row& row) {
    number_token& token = row.token;
    read_number_token(ctx.in_file, token);
    if (token.kind == number_token::missing) {
        row.number_missing = true;
        return 0;
    }
    if (token.kind == number_token::not_a_number) fail_run(ctx, messages::bad_data);
    // The text is echoed as it was read, filled up with spaces on the right: "40000" gets two.
    if (!token.in_range) {
        put_raw(ctx.out_file, token.text);
        if (token.text.size() < echo_width) {
            put_raw(ctx.out_file, std::string(echo_width - token.text.size(), ' '));
        }
        fail_run(ctx, messages::bad_data);
    }
    return token.value;
}

void echo_number(run_context& ctx, std::int16_t value) {
    if (value >= 0 && value < 10000) {
        put_small_int(ctx.out_file, value, echo_width);
    } else {
        put_int(ctx.out_file, value, echo_width);
    }
}

std::int16_t read_count(run_context& ctx, data_row& row) {
    std::int16_t value = read_number(ctx, row);
    echo_number(ctx, value);
    // Tested after the echo, so the output shows the negative count that failed the run.
    if (value < 0) fail_run(ctx, messages::bad_data);
    return value;
}

void end_data_row(run_context& ctx, data_row& row) {
    put_line_end(ctx.out_file);
    if (row.number_missing) fail_run(ctx, messages::incomplete_data);
}
