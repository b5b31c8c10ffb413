// SPDX-License-Identifier: Apache-2.0
#include "app/direct_run.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/analysis.h"
#include "app/import_run.h"
#include "app/output_checks.h"
#include "base/fatal_error.h"
#include "base/messages.h"
#include "base/text_output.h"
#include "base/words.h"
#include "import/imported_ratings.h"
#include "report/direct_report.h"
#include "stats/agreement_intervals.h"
#include "stats/direct_kappa.h"
#include "stats/results_figures.h"

// Computes kappa, lets analyse fill `a` and build the JSON text, then writes the report in two
// parts to the same file. A failure after the file is opened closes and discards it before
// fatal_error.
std::string run_direct(const command_options& options, run_files& files, const direct_table& table) {
    const std::string table_text = "Table " + quoted(table.table_name);
    std::string json_text;
    // The report's temporary file is made first, so that a run that fails
    // here says when an earlier run's report stays.
    text_output out;
    if (!open_output_text(files.report, out)) fatal_error(temporary_file_message(files.report_name));
    try {
        const imported_ratings& imported = table.imported;
        const direct_analysis& analysis_of_table = imported.analysis;
        const folded_rows& rows = analysis_of_table.rows;
        const direct_results results = compute_direct_kappa(rows);
        // Stops before the figures and intervals are derived from an undefined kappa.
        if (results.status != kappa_status::defined) {
            close_output(out);
            discard_output(files.report);
            fatal_error(table_text + ": " + std::string(kappa_status_message(results.status)));
        }
        const std::string_view layout = layout_name(imported.layout);
        // One set of figures serves both the JSON document and the report, so the two cannot
        // differ in them.
        const results_figures figures = direct_figures(results);
        analysis a;
        if (options.intervals || options.json) {
            kappa_intervals(rows, results.kappa, options.level, a.intervals);
            // Stays as constructed when the raters are not known. Otherwise it gets either a
            // pointer to the rows by rater, which belong to `table`, or the reason they are absent
            // and the number of raters.
            rater_input raters;
            if (imported.raters_known && analysis_of_table.has_raters) {
                raters.rows = &analysis_of_table.raters;
                if (options.per_rater) raters.names = analysis_of_table.rater_names;
            } else if (imported.raters_known) {
                // More than 25 raters, whose ratings are kept only for --per-rater.
                raters.why_not = estimate_note::too_many_raters;
                raters.count = static_cast<int>(imported.rater_count);
            }
            const std::string title = "TITLE: " + table.title;
            // Left empty when the raters are not known, which keeps "unknown" apart from a count
            // of 0.
            std::optional<long long> rater_count;
            if (imported.raters_known) rater_count = static_cast<long long>(imported.rater_count);
            const json_head head{title, "direct", {}, rater_count, analysis_of_table.subjects,
                                 analysis_of_table.most_ratings, {}, imported.categories};
            // Called for --ci without --json too, because it also takes `a`, whose intervals
            // kappa_intervals has already been given; the sections written below read `a`.
            json_text = analyse(options, rows, raters, {"", files.report_name, layout}, head,
                                figures, a);
        }
        write_direct_report(out, table, layout, results, figures);
        // Must follow write_direct_report, as both append to `out`. Without --ci and --json it
        // receives `a` as constructed.
        write_analysis_sections(out, options, a, imported.categories);
        close_output(out);
        // Read only after the close, so that a late write error also discards the report.
        if (out.write_failed) {
            discard_output(files.report);
            fatal_error(messages::cannot_write);
        }
    } catch (const std::bad_alloc&) {
        close_output(out);
        discard_output(files.report);
        fatal_error(table_text + (options.per_rater ? ": not enough memory to analyse this table with --per-rater: leave it out..."
                                                    : ": not enough memory to analyse this table..."));
    }
    return json_text;
}
