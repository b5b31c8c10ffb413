// SPDX-License-Identifier: Apache-2.0
#include "import/import_run.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "import/csv_table.h"
#include "import/data_file_writer.h"
#include "import/ratings_import.h"
#include "run/fatal_error.h"
#include "run/output_checks.h"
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

// The bytes of a whole file, in a buffer that is not filled before the reads.
struct file_bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view text() const { return {data.get(), size}; }
};

// The whole file open as `fd`; false on a read error.
bool read_all(int fd, file_bytes& bytes) {
    // Room for the whole file and a byte more, so that one read reaches its end.
    const std::int64_t file_size = open_file_size(fd);
    std::size_t room = file_size > 0 ? static_cast<std::size_t>(file_size) + 1 : std::size_t{1} << 16;
    bytes.data = std::make_unique_for_overwrite<char[]>(room);
    bytes.size = 0;
    for (;;) {
        if (bytes.size == room) {
            auto grown = std::make_unique_for_overwrite<char[]>(2 * room);
            std::memcpy(grown.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(grown);
            room *= 2;
        }
        const std::ptrdiff_t n = read_bytes(fd, bytes.data.get() + bytes.size, room - bytes.size);
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.size += static_cast<std::size_t>(n);
    }
}

// The refusals that keep every file a user owns: RATINGS is never an
// output, the report is never the data file, an existing data file is
// replaced only when an earlier import wrote it, and the report and the
// JSON file only when they are files of this program.
void check_output_names(int ratings_fd, const std::string& ratings, run_files& files) {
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
    const existing_file data_file = check_output(files.data_file, files.data_name, output_role::data_file);
    if (data_file == existing_file::directory || data_file == existing_file::foreign) {
        fatal_error("Data file " + quoted(files.data_name) +
                    " exists and was not written by an import: remove it or name another with --output...");
    }
    check_report_name(files);
    check_json_name(files);
}

// Ends the run when the reader found a fault.
void check_table(const ratings_table& table, const std::string& ratings) {
    const table_error& e = table.error;
    const std::string name = "Table " + quoted(ratings);
    std::string where = name + " line " + std::to_string(e.line);
    if (e.column > 0) where += " column " + std::to_string(e.column);
    switch (e.fault) {
        case table_fault::none:
            return;
        case table_fault::unterminated_quote:
            fatal_error(where + ": a quote is not closed...");
        case table_fault::text_after_quote:
            fatal_error(where + ": text after a closing quote...");
        case table_fault::utf16:
            fatal_error(name + " is UTF-16 text, save it as UTF-8...");
        case table_fault::nul_byte:
            fatal_error(where + ": a NUL byte, this is not a text file...");
        case table_fault::empty:
            fatal_error(name + " is empty...");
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

    file_bytes bytes;
    {
        descriptor in{open_for_reading(ratings.c_str())};
        if (in.fd < 0) {
            fatal_error("Table " + quoted(ratings) + " not found...");
        }
        check_output_names(in.fd, ratings, files);
        if (!read_all(in.fd, bytes)) fatal_error("Table " + quoted(ratings) + " could not be read...");
    }
    const ratings_table table = read_table(bytes.text(), options.delimiter);
    check_table(table, ratings);
    const imported_ratings imported = import_ratings(table, options, ratings);
    files.labels.assign(imported.categories.begin(), imported.categories.end());

    const std::string_view file_name = file_name_of(ratings);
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

    put_text(console_out, "Imported " + counted(static_cast<std::int64_t>(imported.subjects.size()), "subject") +
                              ", " + counted(static_cast<std::int64_t>(imported.rater_count), "rater") + ", " +
                              std::to_string(imported.categories.size()) +
                              (imported.categories.size() == 1 ? " category" : " categories") + ": " +
                              counted(imported.ratings, "rating") + " read, " +
                              counted(imported.missing_cells, "missing cell") + ", " +
                              counted(static_cast<std::int64_t>(imported.left_out.size()), "subject") +
                              " left out\n");
    flush_output(console_out);
}
