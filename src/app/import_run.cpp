// SPDX-License-Identifier: Apache-2.0
#include "app/import_run.h"

#include <cstdint>
#include <string>

#include "import/csv_table.h"
#include "import/data_file_writer.h"
#include "import/ratings_import.h"
#include "base/fatal_error.h"
#include "app/output_checks.h"
#include "base/platform_files.h"
#include "base/replace_file.h"
#include "base/report_name.h"
#include "base/words.h"

namespace {

// Closes a descriptor at the end of its scope.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) close_file(fd);
    }
};

// The refusals that keep every file a user owns: RATINGS is never an
// output, and the report and the JSON file replace only files of this
// program.
void check_output_names(int ratings_fd, const std::string& ratings, run_files& files, bool direct) {
    const std::string table = "Table " + quoted(ratings);
    // A direct analysis names its report after the table: only another
    // name of the table helps.
    const std::string remedy = direct ? ": copy the table to another name..." : ": name another data file with --output...";
    if (names_open_file(ratings_fd, files.report_name.c_str())) {
        fatal_error(table + " is also the report " + quoted(files.report_name) + remedy);
    }
    if (!files.json_name.empty() && names_open_file(ratings_fd, files.json_name.c_str())) {
        fatal_error(table + " is also the JSON file " + quoted(files.json_name) + remedy);
    }
    check_report_name(files);
    check_json_name(files);
}

// The same for the data file, which is written only when the table fits
// one: never RATINGS, never the report or the JSON file, and an existing
// one is replaced only when an earlier import wrote it.
void check_data_file_name(int ratings_fd, const std::string& ratings, run_files& files) {
    const std::string table = "Table " + quoted(ratings);
    if (names_open_file(ratings_fd, files.data_name.c_str())) {
        fatal_error(table + " is also the data file: name another with --output...");
    }
    name_status data_status;
    const bool data_exists = status_of_name(files.data_name.c_str(), false, data_status);
    // Whether the output `name` is the data file: the same name, or a name
    // of the existing data file (a link, another spelling).
    auto is_data_file = [&](const std::string& name) {
        name_status status;
        return name == files.data_name ||
               (data_exists && status_of_name(name.c_str(), true, status) && same_file(status, data_status));
    };
    if (is_data_file(files.report_name)) {
        fatal_error("Data file " + quoted(files.data_name) +
                    " would be its own report: give it another extension with --output...");
    }
    if (!files.json_name.empty() && is_data_file(files.json_name)) {
        fatal_error("Data file " + quoted(files.data_name) +
                    " would be its own JSON file: give it another extension with --output...");
    }
    const existing_file data_file = check_output(files.data_file, files.data_name, replaced_by_data_file);
    if (data_file == existing_file::directory || data_file == existing_file::foreign) {
        fatal_error("Data file " + quoted(files.data_name) +
                    " exists and was not written by an import: remove it or name another with --output...");
    }
}

}  // namespace

bool run_import(const command_options& options, text_output& console_out, run_files& files, direct_table& direct) {
    const std::string& ratings = *options.import_file;
    files = run_files();
    files.data_name = options.output ? *options.output : derive_name_beside(ratings, ".in");
    files.report_name = derive_name_beside(files.data_name, ".out");
    if (options.json) files.json_name = derive_name_beside(files.data_name, ".json");
    // A direct analysis has no data file: its name goes nowhere.
    if (options.direct) files.data_name.clear();
    // Windows would read or write a device, or refuse the name.
    check_windows_name(ratings, "copy the table to another name");
    const std::string_view remedy =
        options.direct ? "copy the table to another name" : "name another data file with --output";
    for (const std::string* name : {&files.data_name, &files.report_name, &files.json_name}) {
        if (!name->empty()) check_windows_name(*name, remedy);
    }

    imported_ratings imported;
    {
        descriptor in{open_for_reading(ratings.c_str())};
        if (in.fd < 0) {
            fatal_error("Table " + quoted(ratings) + " not found...");
        }
        // A data file is judged before the table is read unless --direct
        // rules it out, so that a name taken is known at once; a table that
        // turns out not to fit writes none.
        if (!options.direct) check_data_file_name(in.fd, ratings, files);

        check_output_names(in.fd, ratings, files, options.direct);
        table_reader table = open_table(
            [fd = in.fd](char* data, std::size_t size) { return read_bytes(fd, data, size); }, options.delimiter);
        imported = import_ratings(table, options, ratings);
    }
    files.labels.assign(imported.categories.begin(), imported.categories.end());
    files.table_raters = imported.raters_known ? imported.rater_count : 0;
    if (imported.direct && options.output) {
        fatal_error("Table " + quoted(ratings) + " does not fit a data file (" + imported.analysis.reason +
                    "): leave out --output, and it is analysed directly...");
    }

    const std::string_view file_name = file_name_of(ratings);
    const std::int64_t subjects =
        imported.direct ? imported.analysis.subjects : static_cast<std::int64_t>(imported.subjects.size());
    const std::string summary = "Imported " + counted(subjects, "subject") + ", " +
                              (imported.raters_known ? counted(static_cast<std::int64_t>(imported.rater_count), "rater") + ", "
                                                     : std::string()) +
                              counted(static_cast<std::int64_t>(imported.categories.size()), "category", "categories") + ": " +
                              counted(imported.ratings, "rating") + " read, " +
                              counted(imported.missing_cells, "missing cell") + ", " +
                              counted(left_out_count(imported), "subject") +
                              " left out\n";
    if (imported.direct) {
        // Nothing of the data file was made; its name is no output.
        files.data_file = output_file();
        files.data_name.clear();
        files.earlier_data_name = derive_name_beside(ratings, ".in");
        put_text(console_out, summary);
        direct.table_name = ratings;
        direct.title = options.title ? *options.title : std::string(file_name);
        direct.imported = std::move(imported);
        flush_output(console_out);
        return true;
    }

    text_output data_file;
    bool written = open_output_text(files.data_file, data_file);
    if (written) {
        write_data_file(data_file, imported, ratings, options.title ? *options.title : file_name);
        close_output(data_file);
        written = !data_file.write_failed;
    }
    if (!written) {
        discard_output(files.data_file);
        fatal_error("Data file " + quoted(files.data_name) + " could not be written...");
    }
    put_text(console_out, summary);
    flush_output(console_out);
    return false;
}
