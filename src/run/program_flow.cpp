// SPDX-License-Identifier: Apache-2.0
#include "run/program_flow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "input/category_totals.h"
#include "input/count_form.h"
#include "input/header_reader.h"
#include "run/error_exits.h"
#include "run/messages.h"
#include "run/report_name.h"
#include "stats/kappa.h"
#include "stats/results_section.h"

namespace {

// True when `name` exists and is the file that `in` has open.
bool names_open_file(const text_input& in, const std::string& name) {
    struct stat open_file {};
    struct stat named_file {};
    return ::fstat(in.fd, &open_file) == 0 && ::stat(name.c_str(), &named_file) == 0 &&
           open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

// Writes the report out and closes it; a run whose report could not be
// written whole fails.
void finish_report(run_context& ctx) {
    close_output(ctx.out_file);
    if (ctx.out_file.write_failed) fatal_error(messages::cannot_write);
}

}  // namespace

void open_run_files(run_context& ctx, int argc, const char* const* argv) {
    ctx = run_context();
    if (argc < 2) {
        if (!open_input(ctx.in_file, "agreon.in")) fail_run(ctx, messages::default_data_missing);
        ctx.out_name = "agreon.out";
    } else {
        if (!open_input(ctx.in_file, argv[1])) fail_run(ctx, messages::data_missing);
        ctx.out_name = derive_report_name(argv[1]);
    }
    // Opening the report would empty the data file when both are one file.
    if (names_open_file(ctx.in_file, ctx.out_name)) fail_run(ctx, messages::same_file);
    int fd = ::open(ctx.out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail_run(ctx, messages::cannot_create);
    attach_output(ctx.out_file, fd, true);
    write_title_line(ctx.out_file);
}

void read_input(run_context& ctx, int argc, const char* const* argv) {
    open_run_files(ctx, argc, argv);
    read_header(ctx);
    read_data(ctx);
    write_category_totals(ctx);
}

int run_program(int argc, const char* const* argv, console& con) {
    write_title_line(con.out);
    flush_output(con.out);
    run_context ctx;
    int status = 0;
    try {
        read_input(ctx, argc, argv);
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
