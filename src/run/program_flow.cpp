// SPDX-License-Identifier: Apache-2.0
#include "run/program_flow.h"

#include <new>

#include "import/import_run.h"
#include "input/category_totals.h"
#include "input/count_form.h"
#include "input/header_reader.h"
#include "run/command_line.h"
#include "run/error_exits.h"
#include "run/messages.h"
#include "run/platform_files.h"
#include "run/json_results.h"
#include "run/replace_file.h"
#include "run/report_name.h"
#include "stats/kappa.h"
#include "stats/agreement_intervals.h"
#include "stats/interval_section.h"
#include "stats/results_section.h"

namespace {

// Writes the report out and closes it; a run whose report could not be
// written whole fails.
void finish_report(run_context& ctx) {
    close_output(ctx.out_file);
    if (ctx.out_file.write_failed) fatal_error(messages::cannot_write);
}

// Writes `text` as the whole file `name`, through a temporary file renamed
// into place; false when that failed (the file is then as it was).
bool write_whole_file(const std::string& name, std::string_view text) {
    file_replacement file;
    if (!open_replacement(file, name)) return false;
    put_raw(file.out, text);
    return commit_replacement(file);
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

}  // namespace

void open_run_files(run_context& ctx, const run_files& files) {
    ctx = run_context();
    if (!open_input(ctx.in_file, files.data_name.c_str())) {
        fail_run(ctx, files.default_name ? messages::default_data_missing : messages::data_missing);
    }
    ctx.out_name = files.report_name;
    // Opening the report would empty the data file when both are one file;
    // so would the JSON's rename.
    if (names_open_file(ctx.in_file.fd, ctx.out_name.c_str())) fail_run(ctx, messages::same_file);
    if (!files.json_name.empty() && names_open_file(ctx.in_file.fd, files.json_name.c_str())) {
        fail_run(ctx, messages::same_file);
    }
    ctx.json_name = files.json_name;
    int fd = create_for_writing(ctx.out_name.c_str());
    if (fd < 0) fail_run(ctx, messages::cannot_create);
    attach_output(ctx.out_file, fd, true);
    write_title_line(ctx.out_file);
}

void read_input(run_context& ctx, const run_files& files) {
    open_run_files(ctx, files);
    // A spreadsheet or an editor may start the file with a byte-order mark.
    if (take_byte_order_mark(ctx.in_file) == byte_order_mark::utf16) fail_run(ctx, messages::utf16_data);
    read_header(ctx);
    read_data(ctx);
    write_category_totals(ctx);
}

int run_program(int argc, const char* const* argv, console& con) {
    const command_options options = parse_command_line(argc, argv);
    if (!options.usage_error.empty()) {
        put_text(con.err, options.usage_error + "\n");
        flush_output(con.err);
        return 2;
    }
    if (options.help || options.version) {
        put_text(con.out, options.help ? usage_text() : version_text());
        flush_output(con.out);
        return 0;
    }
    write_title_line(con.out);
    flush_output(con.out);
    run_context ctx;
    run_files files;
    std::string failure_message;
    try {
        // The outputs of a run: the report, the JSON, and before them the import's data file.
        if (options.import_file) {
            run_import(options, con.out, files);
        } else {
            files = classic_run_files(options);
            if (options.json) files.json_name = json_name_for(files.report_name);
        }
        read_input(ctx, files);
        kappa_results results = compute_kappa(ctx);
        if (results.status != kappa_status::defined) {
            fail_run(ctx, kappa_status_message(results.status));
        }
        // The new statistics come after the classic ones and read them only.
        agreement_intervals intervals;
        std::string json_text;
        if (options.intervals || options.json) {
            intervals = compute_agreement_intervals(ctx, results, options.level);
        }
        if (options.json) {
            json_text = results_json(ctx, {files.data_name, ctx.out_name}, results, intervals, files.labels);
        }
        write_results(ctx, results);
        if (options.intervals) write_interval_section(ctx.out_file, intervals);
        finish_report(ctx);
        if (options.json && !write_whole_file(ctx.json_name, json_text)) fatal_error(messages::cannot_write_json);
        write_completion_line(con.out, ctx.out_name);
    } catch (const run_failure& failure) {
        failure_message = failure.message;
    } catch (const std::bad_alloc&) {
        // A line, a word or the report's buffer outgrew the memory; the
        // report keeps what was written before, as after a work array.
        failure_message = messages::out_of_memory;
    }
    int status = 0;
    if (!failure_message.empty()) {
        // A JSON file, once due, never keeps the results of an earlier run.
        // It is due once its name has passed every check: in the import
        // (files.json_due) or when the data file was opened (ctx.json_name).
        if (files.json_due || !ctx.json_name.empty()) {
            write_whole_file(files.json_name, error_json({files.data_name, files.report_name}, failure_message));
        }
        write_error_block(con.err, failure_message);
        status = 1;
    }
    close_run(ctx);
    flush_output(con.out);
    flush_output(con.err);
    return status;
}
