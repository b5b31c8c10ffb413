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
#include "run/report_name.h"
#include "stats/kappa.h"
#include "stats/results_section.h"

namespace {

// Writes the report out and closes it; a run whose report could not be
// written whole fails.
void finish_report(run_context& ctx) {
    close_output(ctx.out_file);
    if (ctx.out_file.write_failed) fatal_error(messages::cannot_write);
}

// The files of a classic run: the data file named by the first argument
// that is not an option, or agreon.in.
run_files classic_run_files(const command_options& options) {
    if (!options.data_file) return {"agreon.in", "agreon.out", true};
    return {*options.data_file, derive_report_name(*options.data_file), false};
}

}  // namespace

void open_run_files(run_context& ctx, const run_files& files) {
    ctx = run_context();
    if (!open_input(ctx.in_file, files.data_name.c_str())) {
        fail_run(ctx, files.default_name ? messages::default_data_missing : messages::data_missing);
    }
    ctx.out_name = files.report_name;
    // Opening the report would empty the data file when both are one file.
    if (names_open_file(ctx.in_file.fd, ctx.out_name.c_str())) fail_run(ctx, messages::same_file);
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
    int status = 0;
    try {
        // The outputs of a run: the report, and before it the import's data file.
        const run_files files = options.import_file ? run_import(options, con.out) : classic_run_files(options);
        read_input(ctx, files);
        kappa_results results = compute_kappa(ctx);
        if (results.status != kappa_status::defined) {
            fail_run(ctx, kappa_status_message(results.status));
        }
        write_results(ctx, results);
        finish_report(ctx);
        write_completion_line(con.out, ctx.out_name);
    } catch (const run_failure& failure) {
        write_error_block(con.err, failure.message);
        status = 1;
    } catch (const std::bad_alloc&) {
        // A line, a word or the report's buffer outgrew the memory; the
        // report keeps what was written before, as after a work array.
        write_error_block(con.err, messages::out_of_memory);
        status = 1;
    }
    close_run(ctx);
    flush_output(con.out);
    flush_output(con.err);
    return status;
}
