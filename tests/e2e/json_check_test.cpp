// SPDX-License-Identifier: Apache-2.0
#include "e2e/json_check.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct rounding_case {
    const char* what;
    const char* shown;  // the report's text
    double value;       // the JSON's number, as parsed
    shown_as as;
    bool accepted;
};

// The rows' expectations come from the decimal digits written out by hand:
// 0.0725 = 29/400 is a tie of the third decimal, 0.07250000001 lies above it.
const rounding_case rounding_cases[] = {
    {"a tie rounded up", "0.073", 0.0725, shown_as::fixed3, true},
    {"a tie rounded down", "0.072", 0.0725, shown_as::fixed3, true},
    {"a tie of 0.2725 rounded down", "0.272", 0.2725, shown_as::fixed3, true},
    {"a tie of 0.2725 rounded up", "0.273", 0.2725, shown_as::fixed3, true},
    {"a negative tie towards zero", "-0.212", -0.2125, shown_as::fixed3, true},
    {"a negative tie away from zero", "-0.213", -0.2125, shown_as::fixed3, true},
    {"a tie next to zero, down", "0.000", 0.0005, shown_as::fixed3, true},
    {"a tie next to zero, up", "0.001", 0.0005, shown_as::fixed3, true},
    {"a tie that a double holds exactly, down", "-0.312", -0.3125, shown_as::fixed3, true},
    {"a tie that a double holds exactly, up", "-0.313", -0.3125, shown_as::fixed3, true},
    {"a tie past 1", "12.346", 12.3455, shown_as::fixed3, true},
    {"a tie past 10^5, down", "123456.789", 123456.7895, shown_as::fixed3, true},
    {"a tie past 10^5, up", "123456.790", 123456.7895, shown_as::fixed3, true},
    {"a tie of the eleventh digit is still the JSON's tie", "0.072", 0.072500000001, shown_as::fixed3, true},
    {"no tie, rounded right", "0.400", 0.4, shown_as::fixed3, true},
    {"no tie, rounded up wrongly", "0.073", 0.0724, shown_as::fixed3, false},
    {"no tie, rounded down wrongly", "0.072", 0.0726, shown_as::fixed3, false},
    {"two thousandths off at a tie", "0.074", 0.0725, shown_as::fixed3, false},
    {"just above a tie, rounded down", "0.072", 0.07250000001, shown_as::fixed3, false},
    {"just below a tie, rounded up", "0.073", 0.07249999999, shown_as::fixed3, false},
    {"just below 0.5125, rounded up", "0.513", 0.5124999999, shown_as::fixed3, false},
    {"just above a negative tie, rounded away", "-0.213", -0.2124999999, shown_as::fixed3, false},
    {"a fifth decimal 5 is no tie of the third", "0.072", 0.07255, shown_as::fixed3, false},
    {"ten digits with three decimals, rounded right", "1234567.891", 1234567.891, shown_as::fixed3, true},
    {"ten digits with three decimals, another", "1234567.890", 1234567.891, shown_as::fixed3, false},
    {"ten digits with two decimals, a third within them", "12345678.902", 12345678.90, shown_as::fixed3, true},
    {"ten digits with two decimals, a third past them", "12345678.906", 12345678.90, shown_as::fixed3, false},
    {"ten digits with two decimals, not a number", "12345678.9x", 12345678.90, shown_as::fixed3, false},
    {"a p-value on a tie, down", "0.0123", 0.01235, shown_as::general3, true},
    {"a p-value on a tie, up", "0.0124", 0.01235, shown_as::general3, true},
    {"a p-value on a tie that carries", "10", 9.995, shown_as::general3, true},
    {"a p-value on a tie that does not carry", "9.99", 9.995, shown_as::general3, true},
    {"a small p-value on a tie", "1.24E-07", 1.235e-7, shown_as::general3, true},
    {"a p-value just above a tie, rounded down", "0.0123", 0.01235000001, shown_as::general3, false},
    {"a p-value off a tie, rounded up", "0.0124", 0.01234, shown_as::general3, false},
};

TEST(ShowsTenDigits, EitherRoundingOnlyOfAnExactTie) {
    for (const rounding_case& c : rounding_cases) {
        EXPECT_EQ(shows_ten_digits(c.shown, c.value, c.as), c.accepted) << c.what << ": " << c.shown;
    }
}

}  // namespace
