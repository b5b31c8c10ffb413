// SPDX-License-Identifier: Apache-2.0
// The results section of a table analysed directly, as the report shows it.
#include "report/results_section.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text_output.h"
#include "stats/direct_kappa.h"
#include "stats/folded_rows.h"

namespace {

// Checks the results section as exact text, with line ends, padding and rounding included. Two
// tests run the whole path: count rows are folded, the direct kappa is computed from them, and its
// figures are written to a memory output that is read back as a string. The third test fills the
// results by hand to reach layouts that a small table does not give. In this table the column
// totals 15, 12 and 13 of 40 ratings give Pe = 538 / 1600 = 0.33625.
const std::vector<std::vector<std::int32_t>> four_each = {{4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {0, 3, 1}, {1, 1, 2},
                                                          {0, 0, 4}, {2, 2, 0}, {0, 1, 3}, {4, 0, 0}, {1, 0, 3}};

std::string text_of(const direct_results& r) {
    text_output out = memory_output();
    write_results(out, direct_figures(r));
    return std::string(pending_text(out));
}

TEST(DirectResultsText, FourRatingsEach) {
    // The figures of the independent script of tests/stats/direct_kappa_test.cpp
    // (kappa_j = 121/225, 23/63, 41/81, kappa = 251/531, s_j = sqrt(2 / 120),
    // s 0.0914748, z 5.16746, p 1.5526e-05, 0.0023428, 4.4128e-05,
    // 1.1865e-07, Po 0.65, Pe 0.33625), formatted by hand.
    const std::string expected =
        "\r\n*** Results ***\r\n\r\n"
        "Category  Kappa     s.e.0(k)  z        p-value\r\n"
        "  # 1     0.538     0.129     4.166    1.55E-05\r\n"
        "  # 2     0.365     0.129     2.828    0.00234 \r\n"
        "  # 3     0.506     0.129     3.921    4.41E-05\r\n"
        "\r\n"
        "Overall proportion of observed agreement:     Po = 0.650\r\n"
        "Overall proportion of chance-expected:        Pe = 0.336\r\n"
        "\r\n"
        "Overall value of kappa:                        k = 0.473\r\n"
        "\r\n"
        "Kappa Standard Error (H0: K=0):         s.e.0(k) = 0.091\r\n"
        "Critical ratio:                 z = k / s.e.0(k) = 5.167\r\n"
        "p-value:                                       p = 1.19E-07\r\n"
        "\r\n";
    EXPECT_EQ(text_of(compute_direct_kappa(fold_rows(four_each, 3))), expected);
}

// The last row has three ratings and the others two, so this also covers unequal numbers of
// ratings. The printed figures fit together: (0.611 - 0.504) / (1 - 0.504) = 0.216.
TEST(DirectResultsText, TwoCategoriesHaveNoTable) {
    // Rows (2,0), (1,1), (0,2), (2,0), (1,2): kappa 233/1080, s 0.385046
    // (the script), z 0.5603, Po 0.611, Pe 0.504, p 0.287638.
    const std::string expected =
        "\r\n*** Results ***\r\n\r\n"
        "Overall proportion of observed agreement:     Po = 0.611\r\n"
        "Overall proportion of chance-expected:        Pe = 0.504\r\n"
        "\r\n"
        "Overall value of kappa:                        k = 0.216\r\n"
        "\r\n"
        "Kappa Standard Error (H0: K=0):         s.e.0(k) = 0.385\r\n"
        "Critical ratio:                 z = k / s.e.0(k) = 0.560\r\n"
        "p-value:                                       p = 0.288\r\n"
        "\r\n";
    EXPECT_EQ(text_of(compute_direct_kappa(fold_rows({{2, 0}, {1, 1}, {0, 2}, {2, 0}, {1, 2}}, 2))), expected);
}

TEST(DirectResultsText, FloorNegativesAndCategoriesPast99) {
    // Figures set by hand: the line of category 100 is one column longer.
    direct_results r;
    r.n_categories = 100;
    // Slots 0 to 99 hold the categories and slot 100 the overall figure, so 100 categories need
    // 101 entries.
    r.kappa.assign(101, -0.0626);
    r.se0.assign(101, 0.0313);
    r.z.assign(101, -2.0);
    r.p.assign(101, 0.0227501319481792);
    // Slot 99 is printed as category 100, slot 100 as the overall p-value; both must appear as
    // <1E-09 instead of a number.
    r.p[99] = direct_p_floor;
    r.p[100] = direct_p_floor;
    r.z[100] = 12.3456;
    r.po = 0.5;
    r.pe = 0.25;
    const std::string text = text_of(r);
    // The line ends on both sides make this match a whole line. The minus sign uses up one column
    // of the padding, so the next column stays in place.
    EXPECT_NE(text.find("\r\n  # 9     -0.063    0.031     -2.000   0.0228  \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n  # 99    -0.063    0.031     -2.000   0.0228  \r\n"), std::string::npos);
    // Running on to "Overall" proves that category 100 is the last line of the table.
    EXPECT_NE(text.find("\r\n  # 100    -0.063    0.031     -2.000   <1E-09   \r\n\r\nOverall"), std::string::npos);
    EXPECT_NE(text.find("z = k / s.e.0(k) = 12.346\r\np-value:                                       p = <1E-09\r\n"),
              std::string::npos);
}

}  // namespace
