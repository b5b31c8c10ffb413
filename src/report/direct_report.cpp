// SPDX-License-Identifier: Apache-2.0
#include "report/direct_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/console_text.h"
#include "import/imported_ratings.h"
#include "base/text_case.h"
#include "base/text_output.h"
#include "base/utf8_text.h"
#include "base/words.h"
#include "stats/direct_kappa.h"
#include "report/results_section.h"

namespace {

// A category's label as the report shows it: control bytes as \xHH and
// bytes that are not UTF-8 as U+FFFD, as the JSON file shows them.
std::string shown_label(std::string_view label) {
    // Printable ASCII comes back unchanged, and so does an empty label. A byte from 0x80 up fails
    // the test whether char is signed (it is negative) or unsigned (it is above 0x7E).
    if (std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return std::string(label);
    }
    std::string shown;
    while (!label.empty()) {
        const std::size_t length = utf8_length(label);
        // A length of 0 means that no valid UTF-8 character starts here. One byte is replaced and
        // dropped, so the loop still moves on: the bytes 61 FF 62 come out as a, U+FFFD, b.
        if (length == 0) {
            shown += "\xEF\xBF\xBD";
            label.remove_prefix(1);
        } else {
            shown += console_safe(label.substr(0, length));
            label.remove_prefix(length);
        }
    }
    return shown;
}

}  // namespace

// Apart from the column width, the numbers arrive computed: the counts in the table's analysis,
// the mean in `results`, the last section in `figures`. All three must therefore belong to the
// same table.
void write_direct_report(text_output& out, const direct_table& table, std::string_view layout,
                         const direct_results& results, const results_figures& figures) {
    const imported_ratings& imported = table.imported;
    const direct_analysis& analysis = imported.analysis;
    const folded_rows& rows = analysis.rows;
    write_title_line(out);
    std::string title = "TITLE: " + without_controls(table.title);
    upcase_line(title);
    put_text(out, title + "\n");
    std::string size = "Table " + quoted(without_controls(table.table_name)) + ", " +
                       std::string(layout) + " layout: " + counted(analysis.subjects, "subject") +
                       ", ";
    if (imported.raters_known) size += counted(static_cast<std::int64_t>(imported.rater_count), "rater") + ", ";
    size += counted(static_cast<std::int64_t>(imported.categories.size()), "category", "categories");
    size += ", " + counted(rows.total, "rating") + ", ";
    // Equal ends are given once: 3 and 3 read "3 ratings per subject", 2 and 5 read "2 to 5
    // ratings per subject".
    if (analysis.least_ratings == analysis.most_ratings) {
        size += counted(analysis.most_ratings, "rating") + " per subject";
    } else {
        size += std::to_string(analysis.least_ratings) + " to " + std::to_string(analysis.most_ratings) +
                " ratings per subject";
    }
    put_text(out, size + "\n");
    put_text(out, "Analysed directly: " + analysis.reason + "\n");

    // The ratings of each category, in a column as wide as the largest.
    std::size_t width = std::string_view("Ratings").size();
    // The width starts at 7, the length of the heading, so the resize calls below only pad and
    // never cut a number. A largest total of 12345678 widens the column to 8.
    for (const std::int64_t t : rows.category_total) width = std::max(width, std::to_string(t).size());
    std::string heading = "Ratings";
    heading.resize(width, ' ');
    put_text(out, "\nCategory  " + heading + "  Label\n");
    for (std::size_t j = 0; j < rows.category_total.size(); ++j) {
        put_raw(out, "  # ");
        put_int(out, static_cast<long>(j + 1), 2);
        put_raw(out, "    ");
        std::string total = std::to_string(rows.category_total[j]);
        total.resize(width, ' ');
        put_raw(out, total + "  ");
        // Labels and totals share the index j, so `categories` needs an entry for each entry of
        // `category_total`.
        put_text(out, shown_label(imported.categories[j]) + "\n");
    }
    put_raw(out, "Total     ");
    put_int(out, rows.total);
    put_raw(out, " (Ratings/Subject : ");
    put_fixed3(out, results.mean_ratings);
    put_text(out, ")\n");
    write_results(out, figures);
}
