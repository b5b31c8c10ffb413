// SPDX-License-Identifier: Apache-2.0
#include "app/direct_report.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/import_run.h"
#include "app/command_line.h"
#include "base/console_text.h"
#include "base/fatal_error.h"
#include "report/json_results.h"
#include "base/messages.h"
#include "app/output_checks.h"
#include "base/text_case.h"
#include "base/text_output.h"
#include "base/utf8_text.h"
#include "base/words.h"
#include "stats/agreement_intervals.h"
#include "stats/bootstrap.h"
#include "stats/direct_kappa.h"
#include "report/results_section.h"
#include "report/interval_section.h"
#include "stats/other_coefficients.h"
#include "report/per_rater_section.h"
#include "stats/rater_agreement.h"

namespace {

// A category's label as the report shows it: control bytes as \xHH and
// bytes that are not UTF-8 as U+FFFD, as the JSON file shows them.
std::string shown_label(std::string_view label) {
    // An empty label passes this test too and comes back empty. A byte of 0x80 or more fails it
    // whichever way char is signed: as a negative value it is below 0x20, as a positive one it is
    // above 0x7E.
    if (std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return std::string(label);
    }
    std::string shown;
    while (!label.empty()) {
        const std::size_t length = utf8_length(label);
        // A length of 0 means no valid sequence starts here. One byte is then dropped for one
        // U+FFFD, so the loop still moves forward and the text after a bad byte is kept: "a",
        // 0xFF, "b" keeps both letters around one replacement mark.
        if (length == 0) {
            shown += "\xEF\xBF\xBD";
            label.remove_prefix(1);
        } else {
            // The whole sequence goes to console_safe in one piece, so a character of several
            // bytes is never split.
            shown += console_safe(label.substr(0, length));
            label.remove_prefix(length);
        }
    }
    return shown;
}

}  // namespace

// Writes straight through `out` and checks no write errors itself; run_direct looks at
// out.write_failed once the file is closed.
void write_direct_report(text_output& out, const direct_table& table, const direct_results& results,
                         const agreement_intervals* intervals, const extra_sections& extra) {
    const imported_ratings& imported = table.imported;
    const direct_analysis& analysis = imported.analysis;
    const folded_rows& rows = analysis.rows;
    write_title_line(out);
    std::string title = "TITLE: " + without_controls(table.title);
    upcase_line(title);
    put_text(out, title + "\n");
    std::string size = "Table " + quoted(without_controls(table.table_name)) + ", " +
                       std::string(layout_name(imported.layout)) + " layout: " + counted(analysis.subjects, "subject") +
                       ", ";
    // The number of raters is left out, not given as 0, when the table does not identify them.
    if (imported.raters_known) size += counted(static_cast<std::int64_t>(imported.rater_count), "rater") + ", ";
    size += counted(static_cast<std::int64_t>(imported.categories.size()), "category", "categories");
    size += ", " + counted(rows.total, "rating") + ", ";
    // Subjects may have unequal numbers of ratings: a least of 2 and a most of 5 give "2 to 5
    // ratings per subject", while 3 and 3 give the single count.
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
    // The column starts at the 7 characters of "Ratings" and grows only for longer totals:
    // 12345678 makes it 8 wide. Since no total is longer than the width, the resize calls below
    // only pad with spaces and never cut digits.
    for (const std::int64_t t : rows.category_total) width = std::max(width, std::to_string(t).size());
    std::string heading = "Ratings";
    heading.resize(width, ' ');
    put_text(out, "\nCategory  " + heading + "  Label\n");
    for (std::size_t j = 0; j < rows.category_total.size(); ++j) {
        put_raw(out, "  # ");
        // Categories are numbered from 1 in the report but indexed from 0 here. The same index
        // reads the total and the label, so imported.categories must follow the order of
        // category_total and be no shorter.
        put_int(out, static_cast<long>(j + 1), 2);
        put_raw(out, "    ");
        std::string total = std::to_string(rows.category_total[j]);
        total.resize(width, ' ');
        put_raw(out, total + "  ");
        put_text(out, shown_label(imported.categories[j]) + "\n");
    }
    put_raw(out, "Total     ");
    put_int(out, rows.total);
    put_raw(out, " (Ratings/Subject : ");
    put_fixed3(out, results.mean_ratings);
    put_text(out, ")\n");
    write_direct_results(out, results);
    // Without intervals the report ends here and `extra` is not read, so --per-rater, --bootstrap
    // and --benchmark add nothing to it.
    if (intervals == nullptr) return;
    write_interval_section(out, *intervals, imported.categories, extra.benchmark, extra.bootstrap);
    if (extra.raters != nullptr) write_per_rater_section(out, *extra.raters, imported.categories);
}

// The statistics come first, then the JSON text, and the report last. Each failure after the file
// is opened closes it, discards it and only then calls fatal_error, an order to keep in any new
// failure path. On success the closed temporary file is left in files.report.
std::string run_direct(const command_options& options, run_files& files, const direct_table& table) {
    const std::string table_text = "Table " + quoted(table.table_name);
    std::string json_text;
    // The report's temporary file is made first, so that a run that fails
    // here says when an earlier run's report stays.
    text_output out;
    if (!open_output_text(files.report, out)) fatal_error(temporary_file_message(files.report_name));
    try {
        const folded_rows& rows = table.imported.analysis.rows;
        const direct_results results = compute_direct_kappa(rows);
        // Checked before anything else uses results.kappa, which the interval calculations below
        // take as their input.
        if (results.status != kappa_status::defined) {
            close_output(out);
            discard_output(files.report);
            fatal_error(table_text + ": " + std::string(kappa_status_message(results.status)));
        }
        agreement_intervals intervals;
        per_rater_report raters;
        bootstrap_results bootstrap;
        // --json alone also needs these figures, although the report then leaves them out. With
        // neither option the three objects above stay as constructed.
        if (options.intervals || options.json) {
            kappa_intervals(rows, results.kappa, options.level, intervals);
            other_coefficients(rows, intervals);
            const direct_analysis& analysis = table.imported.analysis;
            // Three cases: raters unknown, raters known with their ratings kept, and raters known
            // but too many. The first and last record in why_not the reason there are no figures
            // for each rater.
            if (!table.imported.raters_known) {
                raters_not_identified(intervals);
                raters.why_not = estimate_note::raters_not_identified;
            } else if (analysis.has_raters) {
                rater_kappas(analysis.raters, intervals);
                if (options.per_rater) {
                    raters.identified = true;
                    raters.names = analysis.rater_names;
                    raters.results = per_rater(analysis.raters, true);
                }
            } else {
                // More than 25 raters, whose ratings are kept only for --per-rater.
                too_many_raters(intervals, static_cast<int>(table.imported.rater_count));
                raters.why_not = estimate_note::too_many_raters;
            }
            if (options.bootstrap > 0) {
                // The bootstrap gets the ratings by rater only in the case where rater_kappas ran
                // above; otherwise it gets a null pointer and works from the folded rows. It runs
                // last, after the other calls have had `intervals`.
                const bool by_rater = table.imported.raters_known && analysis.has_raters;
                bootstrap = subject_bootstrap(rows, by_rater ? &analysis.raters : nullptr, intervals,
                                              bootstrap_settings_of(options, rows.n_categories));
            }
        }
        // Holds pointers to the locals above, so it must not outlive this block. The option alone
        // decides whether `raters` is passed, so its why_not reaches the writers even when there
        // are no figures.
        const extra_sections extra{options.benchmark, options.per_rater ? &raters : nullptr,
                                   options.bootstrap > 0 ? &bootstrap : nullptr};
        if (options.json) {
            json_text = direct_results_json(table, {"", files.report_name, layout_name(table.imported.layout)},
                                            results, intervals, extra);
        }
        // A null pointer here keeps the intervals out of the report when they were computed only
        // for the JSON document.
        write_direct_report(out, table, results, options.intervals ? &intervals : nullptr, extra);
        close_output(out);
        // Tested after the close, so that an error that shows only while closing is caught as
        // well.
        if (out.write_failed) {
            discard_output(files.report);
            fatal_error(messages::cannot_write);
        }
    } catch (const std::bad_alloc&) {
        // `out` is declared before the try block so that it can still be closed here.
        close_output(out);
        discard_output(files.report);
        fatal_error(table_text + (options.per_rater ? ": not enough memory to analyse this table with --per-rater: leave it out..."
                                                    : ": not enough memory to analyse this table..."));
    }
    return json_text;
}
