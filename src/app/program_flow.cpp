// SPDX-License-Identifier: Apache-2.0
#include "app/program_flow.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "app/analysis.h"
#include "app/import_run.h"
#include "datafile/category_totals.h"
#include "datafile/count_form.h"
#include "datafile/header_reader.h"
#include "app/command_line.h"
#include "app/direct_run.h"
#include "datafile/error_exits.h"
#include "base/fatal_error.h"
#include "base/interrupts.h"
#include "report/json_results.h"
#include "base/messages.h"
#include "app/output_checks.h"
#include "base/platform_files.h"
#include "base/replace_file.h"
#include "base/report_name.h"
#include "base/utf8_text.h"
#include "stats/kappa.h"
#include "stats/agreement_intervals.h"
#include "stats/folded_rows.h"
#include "stats/rater_agreement.h"
#include "stats/rater_rows.h"
#include "report/results_section.h"

namespace {

// Writes the report out and closes it; a run whose report could not be
// written whole fails.
void finish_report(run_context& ctx) {
    close_output(ctx.out_file);
    if (ctx.out_file.write_failed) fatal_error(messages::cannot_write);
}

// Writes `text` whole into the temporary file of `f`; false when it could
// not be created or written (it is then removed).
bool write_output_text(output_file& f, std::string_view text) {
    text_output out;
    if (!open_output_text(f, out)) return false;
    put_raw(out, text);
    close_output(out);
    if (!out.write_failed) return true;
    discard_output(f);
    return false;
}

// The files of a classic run: the data file named by the first argument
// that is not an option, or agreon.in.
run_files classic_run_files(const command_options& options) {
    run_files files;
    files.data_name = options.data_file ? *options.data_file : "agreon.in";
    files.report_name = options.data_file ? derive_report_name(*options.data_file) : "agreon.out";
    files.default_name = !options.data_file;
    return files;
}

// Puts the outputs written whole in place, in the order data file, report,
// JSON file, with every stop waiting. The first that cannot be put in
// place ends it: the outputs after it are removed, and its message is given
// (empty when all were put in place).
std::string put_outputs_in_place(run_files& files) {
    hold_interrupts();
    for (output_file* f : {&files.data_file, &files.report, &files.json}) {
        if (f->temp_name.empty()) continue;
        const commit_result result = commit_output(*f);
        if (result != commit_result::done) {
            const std::string message = commit_message(*f, result);
            discard_output(files.data_file);
            discard_output(files.report);
            discard_output(files.json);
            return message;
        }
    }
    return "";
}

// What a failed run leaves: the outputs that it wrote whole are put in
// place as a completed run's are (the data file of an import, the report
// with the error note at its end), and the JSON file says that the run
// failed. Gives the error block's further lines, for an earlier run's file
// that stays although this run would have replaced it.
std::vector<std::string> put_failed_run_in_place(const run_context& ctx, run_files& files, std::string& message) {
    std::vector<std::string> notes;
    // A report that could not be written whole is the first thing to mend.
    if (ctx.out_file.write_failed) {
        message = messages::cannot_write;
        discard_output(files.report);
    }
    hold_interrupts();
    for (output_file* f : {&files.data_file, &files.report}) {
        if (f->temp_name.empty()) continue;
        const commit_result result = commit_output(*f);
        if (result != commit_result::done) notes.push_back(commit_message(*f, result));
    }
    name_status status;
    if (files.report.created && !files.report.in_place &&
        judge_existing(files.report_name, replaced_by_report, status) == existing_file::own) {
        notes.push_back("The report '" + files.report_name + "' of an earlier run was left as it was...");
    }
    // The JSON file, once its name has passed the checks, says that the run
    // failed; an earlier run's results that stay (the error JSON could not
    // be written, or the run failed before the name was checked) are named.
    if (!files.json_name.empty() && !files.json.in_place) {
        bool written = false;
        if (!files.json.target.empty()) {
            const std::string text = error_json({files.data_name, files.report_name, {}}, message);
            written = write_output_text(files.json, text) && commit_output(files.json) == commit_result::done;
        }
        if (!written && holds_ok_json(files.json_name)) {
            notes.push_back("The JSON file '" + files.json_name +
                            "' still holds the results of an earlier run: it could not be replaced...");
        }
    }
    return notes;
}

// Writes out both consoles: false when either could not be written.
bool consoles_written(console& con) {
    flush_output(con.out);
    flush_output(con.err);
    return !con.out.write_failed && !con.err.write_failed;
}

}  // namespace

void open_run_files(run_context& ctx, run_files& files) {
    ctx = run_context();
    // The classic run's names (an import has checked its own): Windows would
    // read or write a device, or refuse the name.
    if (files.report.target.empty()) {
        for (const std::string* name : {&files.data_name, &files.report_name, &files.json_name}) {
            if (!name->empty()) check_windows_name(*name, "rename the data file");
        }
    }
    const std::string& read_name = files.data_file.temp_name.empty() ? files.data_name : files.data_file.temp_name;
    if (!open_input(ctx.in_file, read_name.c_str())) {
        fail_run(ctx, files.default_name ? messages::default_data_missing : messages::data_missing);
    }
    ctx.out_name = files.report_name;
    // Opening the report would empty the data file when both are one file;
    // so would the JSON's rename.
    if (names_open_file(ctx.in_file.fd, ctx.out_name.c_str())) fail_run(ctx, messages::same_file);
    if (!files.json_name.empty() && names_open_file(ctx.in_file.fd, files.json_name.c_str())) {
        fail_run(ctx, messages::same_file);
    }
    // No output replaces a file the program did not write (an import has
    // checked the names already, before it read the table).
    if (files.report.target.empty()) {
        check_report_name(files);
        check_json_name(files);
    }
    name_status earlier;
    const bool report_existed = status_of_name(ctx.out_name.c_str(), false, earlier);
    if (!open_output_text(files.report, ctx.out_file)) {
        fail_run(ctx, report_existed ? temporary_file_message(ctx.out_name) : std::string(messages::cannot_create));
    }
    write_title_line(ctx.out_file);
}

void read_input(run_context& ctx, run_files& files, bool keep_raters) {
    open_run_files(ctx, files);
    ctx.keep_raters = keep_raters;
    // A spreadsheet or an editor may start the file with a byte-order mark.
    const byte_order_mark mark = take_byte_order_mark(ctx.in_file);
    if (mark == byte_order_mark::utf32) fail_run(ctx, messages::utf32_data);
    if (mark == byte_order_mark::utf16) fail_run(ctx, messages::utf16_data);
    ctx.starts_like_table = starts_like_a_table(ctx.in_file);
    ctx.labels = labels_of_an_import(ctx.in_file);
    if (keep_raters) ctx.rater_names = raters_of_an_import(ctx.in_file);
    read_header(ctx);
    read_data(ctx);
    write_category_totals(ctx);
}

namespace {

// The classic run on the data file of `files`: its report written into
// the report's temporary file, the JSON document (with --json) into
// `json_text`.
void run_classic(const command_options& options, run_context& ctx, run_files& files, std::string& json_text) {
    const bool more = options.intervals || options.json;
    read_input(ctx, files, more);
    // A data file that an import wrote names its categories.
    if (files.labels.empty() && ctx.labels.size() == static_cast<std::size_t>(ctx.n_categories)) {
        files.labels = ctx.labels;
    }
    const kappa_results results = compute_kappa(ctx.counts.rows, ctx.n_categories);
    if (results.status != kappa_status::defined) {
        fail_run(ctx, kappa_status_message(results.status));
    }
    const results_figures figures = classic_figures(results, ctx.n_categories);
    // The new statistics come after the classic ones and read them only.
    analysis a;
    if (more) {
        const folded_rows counts = fold_rows(ctx.counts.rows, ctx.n_categories);
        kappa_intervals(counts, results, options.level, a.intervals);
        std::optional<rater_rows> identified;
        rater_input raters;
        if (ctx.table_type == 2) {
            // An import names raters that the count form does not hold.
            if (files.table_raters > max_identified_raters) {
                raters.why_not = estimate_note::too_many_raters;
                raters.count = static_cast<int>(files.table_raters);
            }
        } else {
            raters.rows = &identified.emplace(
                rater_rows_of_codes(ctx.rater_codes, ctx.rater_times, ctx.n_raters, ctx.n_categories));
            const std::size_t n = static_cast<std::size_t>(ctx.n_raters);
            const bool named = ctx.table_type != 1 && ctx.rater_names.size() == n;
            for (std::size_t g = 0; options.per_rater && g < n; ++g) {
                raters.names.push_back(named ? ctx.rater_names[g] : "Rater " + std::to_string(g + 1));
            }
        }
        const std::string_view layout = options.import_file ? layout_name(options.layout) : std::string_view();
        const json_head head{ctx.title_text, "classic",     ctx.table_type,
                             ctx.n_raters,   ctx.n_subjects, a.intervals.most_ratings,
                             ctx.warnings,   files.labels};
        json_text = analyse(options, counts, std::move(raters), {files.data_name, ctx.out_name, layout}, head, figures, a);
    }
    write_results(ctx.out_file, figures);
    write_analysis_sections(ctx.out_file, options, a, files.labels);
    finish_report(ctx);
}

}  // namespace

int run_program(int argc, const char* const* argv, console& con) {
    const command_options options = parse_command_line(argc, argv);
    if (!options.usage_error.empty()) {
        put_text(con.err, console_safe(options.usage_error) + "\n");
        flush_output(con.err);
        return 2;
    }
    if (options.help || options.version) {
        put_text(con.out, options.help ? usage_text() : version_text());
        flush_output(con.out);
        return consoles_written(con) ? 0 : 1;
    }
    write_title_line(con.out);
    flush_output(con.out);
    run_context ctx;
    run_files files;
    std::string failure_message;
    std::string json_text;
    bool analysed_directly = false;
    try {
        // The outputs of a run: the report, the JSON, and before them the import's data file.
        direct_table direct;
        if (options.import_file) {
            analysed_directly = run_import(options, con.out, files, direct);
        } else {
            files = classic_run_files(options);
            if (options.json) files.json_name = json_name_for(files.report_name);
        }
        if (analysed_directly) {
            json_text = run_direct(options, files, direct);
            ctx.out_name = files.report_name;
        } else {
            run_classic(options, ctx, files, json_text);
        }
        if (options.json && !write_output_text(files.json, json_text)) fatal_error(messages::cannot_write_json);
    } catch (const run_failure& failure) {
        failure_message = failure.message;
    } catch (const std::bad_alloc&) {
        // A line, a word or the report's buffer outgrew the memory; the
        // report keeps what was written before, as after a work array.
        failure_message = messages::out_of_memory;
    }
    // Every file is closed before the outputs take their names (Windows
    // renames no open file).
    close_run(ctx);
    if (failure_message.empty()) failure_message = put_outputs_in_place(files);
    int status = 0;
    // A direct analysis's report beside a data file of an earlier import:
    // a classic run of that data file would put the earlier report back.
    if (failure_message.empty() && holds_import_data(files.earlier_data_name)) {
        ctx.warnings.push_back("the earlier data file '" + console_safe(files.earlier_data_name) +
                               "' belongs to an earlier import, not to this report: remove it, as a run of it would "
                               "put the earlier report back");
    }
    if (failure_message.empty()) {
        write_completion_line(con.out, ctx.out_name);
        for (const std::string& warning : ctx.warnings) put_text(con.err, "Warning: " + warning + "\n");
    } else {
        const std::vector<std::string> notes = put_failed_run_in_place(ctx, files, failure_message);
        write_error_block(con.err, failure_message, notes);
        // A table given where a data file was meant: say how to read it.
        if (!options.import_file && failure_message == messages::no_title && ctx.starts_like_table) {
            put_text(con.err, "This looks like a table of ratings: agreon --import " + console_safe(files.data_name) +
                                  " reads it...\n");
        }
        status = 1;
    }
    // A console that could not be written fails the run; the outputs stay.
    if (!consoles_written(con)) status = 1;
    return status;
}
