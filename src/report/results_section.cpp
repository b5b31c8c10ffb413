// SPDX-License-Identifier: Apache-2.0
#include "report/results_section.h"

#include <vector>

#include "base/text_output.h"

namespace {

constexpr int column_width = 8;

}  // namespace

// All numbers come ready from `figures`; this only lays them out. Each string with a line end goes
// through put_text, while put_raw gets pieces without one.
void write_results(text_output& out, const results_figures& figures) {
    const std::vector<shown_test>& categories = figures.category;
    const shown_test& overall = figures.overall;
    put_text(out, "\n*** Results ***\n\n");
    // With two categories or fewer the table and the blank line after it are left out, and the
    // overall figures follow the heading directly.
    if (categories.size() > 2) {
        put_text(out, "Category  Kappa     s.e.0(k)  z        p-value\n");
        for (std::size_t j = 0; j < categories.size(); ++j) {
            const shown_test& c = categories[j];
            put_raw(out, "  # ");
            // Four characters, two for the number and four blanks make 10, the width of "Category
            // " in the heading. The next two columns also take 10: 8 for the figure and 2 blanks.
            put_int(out, static_cast<long>(j) + 1, 2);
            put_raw(out, "    ");
            put_fixed3(out, c.kappa, column_width);
            put_raw(out, "  ");
            put_fixed3(out, c.se0, column_width);
            put_raw(out, "  ");
            put_fixed3(out, c.z, column_width);
            put_raw(out, " ");
            // With `floor` set, "<" turns the p-value into an upper bound. It is written before
            // the number, which it moves one place to the right.
            put_raw(out, c.floor ? "<" : "");
            put_general3(out, c.p, column_width);
            put_text(out, "\n");
        }
        put_text(out, "\n");
    }
    put_raw(out, "Overall proportion of observed agreement:     Po = ");
    put_fixed3(out, figures.po);
    put_text(out, "\nOverall proportion of chance-expected:        Pe = ");
    put_fixed3(out, figures.pe);
    put_text(out, "\n\nOverall value of kappa:                        k = ");
    put_fixed3(out, overall.kappa);
    put_text(out, "\n\nKappa Standard Error (H0: K=0):         s.e.0(k) = ");
    put_fixed3(out, overall.se0);
    put_text(out, "\nCritical ratio:                 z = k / s.e.0(k) = ");
    put_fixed3(out, overall.z);
    put_text(out, "\np-value:                                       p = ");
    put_raw(out, overall.floor ? "<" : "");
    put_general3(out, overall.p);
    put_text(out, "\n\n");
}
