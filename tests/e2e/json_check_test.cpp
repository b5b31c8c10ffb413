// SPDX-License-Identifier: Apache-2.0
#include "e2e/json_check.h"

#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace {

// Tests how a number printed in a report is matched with the ten-digit number in the JSON file of
// the same run. Hand-written rows of text, value and verdict go straight to shows_ten_digits. A
// second test runs the program on a small table, has compare_json_with_report accept the real
// report first, then changes one printed number at a time and looks at the new verdict. Each
// change starts from the untouched report, so no verdict depends on another.
struct rounding_case {
    const char* what;
    const char* shown;  // the report's text
    // No double holds 0.0725 exactly, while -0.3125 (-5/16) is exact, so a tie is judged on ten
    // significant digits: 0.072500000001 becomes 0.07250000000, a tie, but 0.07250000001 keeps its
    // final 1 and is none.
    double value;       // the JSON's number, as parsed
    // fixed3 counts decimals, general3 significant digits: 0.01235 is a tie only for general3.
    // "%.3G" also drops trailing zeros, so 9.995 rounded up reads 10, not 10.0.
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
        // A failed EXPECT lets the loop go on, so one wrong row does not hide the rows after it.
        EXPECT_EQ(shows_ten_digits(c.shown, c.value, c.as), c.accepted) << c.what << ": " << c.shown;
    }
}

// `text` with the one `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced, so a second one would leave part of the report unchanged.
    // When nothing was found, at + 1 wraps to 0 and this search finds nothing either.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    // std::string::replace throws std::out_of_range at npos; the unchanged text is returned
    // instead, with the failure already recorded above.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A counts table analysed directly (the file of fuzz/regressions whose Pe is
// a tie): category totals 15, 9, 9, 7 of 40 ratings give Pe = 436 / 1600 =
// 0.2725, the rows' agreeing pairs Po = 48 / 120 = 0.4 and k = 0.1275 / 0.7275
// = 0.17526.
TEST(CompareJsonWithReport, DirectResultsTakeEitherRoundingOfATieOnly) {
    temp_dir dir;
    // Each row counts one subject's four ratings by category: 0,0,4,0 gives 4 * 3 = 12 of the 48
    // agreeing pairs, 3,1,0,0 gives 3 * 2 = 6.
    write_file(dir.path / "t.csv",
               "a,b,c,d\n0,0,4,0\n0,1,0,3\n1,0,2,1\n1,1,1,1\n1,1,2,0\n1,3,0,0\n2,1,0,1\n3,0,0,1\n3,1,0,0\n3,1,0,0\n");
    const program_result run =
        run_agreon(dir.path, {"--import", "t.csv", "--layout", "counts", "--direct", "--json", "--ci"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = read_file(dir.path / "t.out");
    const std::string json = read_file(dir.path / "t.json");
    // The unaltered report must pass first, or the mismatches expected below could come from
    // something other than the replaced number.
    ASSERT_EQ(compare_json_with_report(json, report), "");
    const std::string down = "Pe = 0.272\r\n";
    const std::string up = "Pe = 0.273\r\n";
    const bool shown_down = report.find(down) != std::string::npos;
    ASSERT_TRUE(shown_down || report.find(up) != std::string::npos) << "Pe is not shown as either rounding of 0.2725";
    EXPECT_EQ(compare_json_with_report(json, replaced(report, shown_down ? down : up, shown_down ? up : down)), "");
    // The third decimal stays, so this fits either rounding: 0.272 becomes 0.282 and 0.273 becomes
    // 0.283, both far outside the tie.
    EXPECT_NE(compare_json_with_report(json, replaced(report, "Pe = 0.27", "Pe = 0.28")), "");
    EXPECT_NE(compare_json_with_report(json, replaced(report, "Po = 0.400", "Po = 0.401")), "");
    // 0.17526 is no tie, so 0.175 is its one rounding and a single unit more must be reported.
    EXPECT_NE(compare_json_with_report(json, replaced(report, "k = 0.175", "k = 0.176")), "");
}

}  // namespace
