// SPDX-License-Identifier: Apache-2.0
#include "import/import_run.h"

#include <cstdint>
#include <string>

#include "import/csv_table.h"
#include "import/data_file_writer.h"
#include "import/ratings_import.h"
#include "run/fatal_error.h"
#include "run/platform_files.h"
#include "run/replace_file.h"
#include "run/report_name.h"

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Closes a descriptor at the end of its scope.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) close_file(fd);
    }
};

// True when the existing file `name` is a plain file whose first line is
// the marker line of an import.
bool is_earlier_import(const std::string& name) {
    descriptor f{open_for_reading(name.c_str())};
    if (f.fd < 0) return false;
    std::string start(import_marker.size(), '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        const std::ptrdiff_t n = read_bytes(f.fd, start.data() + got, start.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    start.resize(got);
    return is_import_marker(start);
}

// The refusals that keep every file a user owns: RATINGS is never an
// output, the report is never the data file, and an existing data file is
// replaced only when an earlier import wrote it.
void check_output_names(int ratings_fd, const std::string& ratings, const run_files& files) {
    const std::string table = "Table " + quoted(ratings);
    if (names_open_file(ratings_fd, files.data_name.c_str())) {
        fatal_error(table + " is also the data file: name another with --output...");
    }
    if (names_open_file(ratings_fd, files.report_name.c_str())) {
        fatal_error(table + " is also the report " + quoted(files.report_name) +
                    ": name another data file with --output...");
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
    if (!files.json_name.empty()) {
        if (names_open_file(ratings_fd, files.json_name.c_str())) {
            fatal_error(table + " is also the JSON file " + quoted(files.json_name) +
                        ": name another data file with --output...");
        }
        if (is_data_file(files.json_name)) {
            fatal_error("Data file " + quoted(files.data_name) +
                        " would be its own JSON file: give it another extension with --output...");
        }
    }
    if (data_exists && (!data_status.regular_file || !is_earlier_import(files.data_name))) {
        fatal_error("Data file " + quoted(files.data_name) +
                    " exists and was not written by an import: remove it or name another with --output...");
    }
}

std::string counted(std::int64_t n, std::string_view noun) {
    std::string text = std::to_string(n) + " " + std::string(noun);
    if (n != 1) text += "s";
    return text;
}

}  // namespace

void run_import(const command_options& options, text_output& console_out, run_files& files) {
    const std::string& ratings = *options.import_file;
    files = run_files();
    files.data_name = options.output ? *options.output : derive_name_beside(ratings, ".in");
    files.report_name = derive_name_beside(files.data_name, ".out");
    if (options.json) files.json_name = derive_name_beside(files.data_name, ".json");

    imported_ratings imported;
    {
        descriptor in{open_for_reading(ratings.c_str())};
        if (in.fd < 0) {
            fatal_error("Table " + quoted(ratings) + " not found...");
        }
        check_output_names(in.fd, ratings, files);
        files.json_due = !files.json_name.empty();
        table_reader table = open_table(
            [fd = in.fd](char* data, std::size_t size) { return read_bytes(fd, data, size); }, options.delimiter);
        imported = import_ratings(table, options, ratings);
    }
    files.labels.assign(imported.categories.begin(), imported.categories.end());

    const std::string_view file_name = file_name_of(ratings);
    file_replacement data_file;
    bool written = open_replacement(data_file, files.data_name);
    if (written) {
        write_data_file(data_file.out, imported, ratings, options.title ? *options.title : file_name);
        written = commit_replacement(data_file);
    }
    if (!written) fatal_error("Data file " + quoted(files.data_name) + " could not be written...");

    put_text(console_out, "Imported " + counted(static_cast<std::int64_t>(imported.subjects.size()), "subject") +
                              ", " + counted(static_cast<std::int64_t>(imported.rater_count), "rater") + ", " +
                              std::to_string(imported.categories.size()) +
                              (imported.categories.size() == 1 ? " category" : " categories") + ": " +
                              counted(imported.ratings, "rating") + " read, " +
                              counted(imported.missing_cells, "missing cell") + ", " +
                              counted(left_out_count(imported), "subject") +
                              " left out\n");
    flush_output(console_out);
}
