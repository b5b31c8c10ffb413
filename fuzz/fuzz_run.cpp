// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: one whole run of the program on arbitrary data file
// contents, through the same entry function as the program's main, on a
// file in a private temporary directory. After every input the run must
// keep its contract (see tests/support/run_contract.h); when it does not,
// the input is failed by aborting. The same data file then runs with --ci
// --json, which must give the same console, status and classic report, and
// a JSON file that says what the run did (tests/e2e/json_check.h); on a
// share of the inputs with --per-rater, --benchmark and --bootstrap as well.
//
// An input that begins with a line "#import FLAGS" is a table of raw
// ratings instead (the rest of the input), run through --import with the
// options that the flag letters name: l --long, n --no-header, i --id 1,
// s --delimiter ';', t --delimiter tab, m --missing x, c --categories
// 1,2,3, h --header, r --rater-columns 2,3, P --per-rater --ci --json, B
// --benchmark altman --ci, S --bootstrap 200 --ci. Such a run either fails with
// the import's own message and leaves no data file and no report, or writes a data file that the run reads
// back to exactly the ratings that the import made of the table: the report
// echoes every number of them and counts the same ratings per category.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/json_check.h"
#include "import/csv_table.h"
#include "import/ratings_import.h"
#include "base/fatal_error.h"
#include "app/command_line.h"
#include "app/program_flow.h"
#include "support/run_contract.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The private directory of this process, made at the first input and
// removed at the end. Its name holds no ".", so the report is data.out.
struct private_dir {
    fs::path path;
    private_dir() {
        char pattern[] = "/tmp/agreon-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
    }
    ~private_dir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& work_dir() {
    static const private_dir dir;
    return dir.path;
}

[[noreturn]] void broken_contract(const std::string& what) {
    std::fprintf(stderr, "contract broken: %s\n", what.c_str());
    std::abort();
}

// The numbers a report echoes after its DATA line, and its ratings per
// category; false when it has no totals section.
bool read_report(const std::string& report, std::vector<int>& echo, std::vector<long>& totals) {
    const std::size_t data = report.find("\r\nDATA\r\n");
    const std::size_t section = report.find("\r\n\r\nCategory  Ratings\r\n");
    const std::size_t total = report.find("\r\nTotal ", section);
    if (data == std::string::npos || section == std::string::npos || total == std::string::npos) return false;
    std::istringstream numbers(report.substr(data + 8, section - data - 8));
    for (int v; numbers >> v;) echo.push_back(v);
    std::istringstream lines(report.substr(section + 25, total - section - 25));
    std::string hash;
    for (long category, count; lines >> hash >> category >> count;) totals.push_back(count);
    return true;
}

// One run of a table through --import, checked as the header says.
void run_import_input(const std::string& flags, const std::string& table_bytes) {
    const fs::path dir = work_dir() / "import";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directory(dir);
    const fs::path table_path = dir / "ratings.csv";
    write_file(table_path, table_bytes);
    std::vector<std::string> arguments = {"agreon", "--import", table_path.string()};
    command_options options;
    options.import_file = table_path.string();
    for (char flag : flags) {
        switch (flag) {
            case 'l': arguments.push_back("--long"); options.layout = table_layout::long_form; break;
            case 'n': arguments.push_back("--no-header"); options.no_header = true; break;
            case 'i': arguments.insert(arguments.end(), {"--id", "1"}); options.id_column = "1"; break;
            case 's': arguments.insert(arguments.end(), {"--delimiter", ";"}); options.delimiter = ';'; break;
            case 't': arguments.insert(arguments.end(), {"--delimiter", "tab"}); options.delimiter = '\t'; break;
            case 'm': arguments.insert(arguments.end(), {"--missing", "x"}); options.missing = {"x"}; break;
            case 'c': arguments.insert(arguments.end(), {"--categories", "1,2,3"}); options.categories = {{"1", "2", "3"}}; break;
            case 'h': arguments.push_back("--header"); options.header = true; break;
            case 'r': arguments.insert(arguments.end(), {"--rater-columns", "2,3"}); options.rater_columns = {{"2", "3"}}; break;
            case 'd': arguments.push_back("--direct"); options.direct = true; break;
            case 'C': arguments.insert(arguments.end(), {"--layout", "counts"}); options.layout = table_layout::counts; break;
            case 'x': arguments.insert(arguments.end(), {"--layout", "crosstab"}); options.layout = table_layout::crosstab; break;
            case 'w': arguments.insert(arguments.end(), {"--weight", "1"}); options.weight_column = "1"; break;
            case 'R': arguments.insert(arguments.end(), {"--rater", "3"}); options.rater_column = "3"; break;
            case 'P': arguments.insert(arguments.end(), {"--per-rater", "--ci", "--json"}); options.per_rater = true; options.intervals = true; options.json = true; break;
            case 'B': arguments.insert(arguments.end(), {"--benchmark", "altman", "--ci"}); options.benchmark = benchmark_scale::altman; options.intervals = true; break;
            case 'S': arguments.insert(arguments.end(), {"--bootstrap", "200", "--ci"}); options.bootstrap = 200; options.intervals = true; break;
            default: break;
        }
    }
    // --id goes neither with --long nor, as a number, without a header: the
    // parser refuses such a line, and so does the run.
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    console con;
    con.out = memory_output();
    con.err = memory_output();
    run_outcome outcome;
    outcome.import = true;
    outcome.intervals = options.intervals;
    outcome.status = run_program(static_cast<int>(arguments.size()), argv.data(), con);
    outcome.out = pending_text(con.out);
    outcome.err = pending_text(con.err);
    outcome.report_name = (dir / "ratings.out").string();
    if (fs::exists(dir / "ratings.out")) outcome.report = read_file(dir / "ratings.out");
    if (fs::exists(dir / "ratings.in")) outcome.written_data = read_file(dir / "ratings.in");
    outcome.data_before = table_bytes;
    outcome.data_after = read_file(table_path);
    const std::string broken = check_run_contract(outcome);
    if (!broken.empty()) broken_contract(broken);
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "ratings.csv" && name != "ratings.in" && name != "ratings.out" && name != "ratings.json") {
            broken_contract("left behind: " + name);
        }
    }
    // A completed run has its JSON file; a failed one may have failed before its name was known.
    if (options.json && (outcome.status == 0 || fs::exists(dir / "ratings.json"))) {
        const std::string problem =
            check_run_json(fs::exists(dir / "ratings.json") ? read_file(dir / "ratings.json") : "", outcome.status,
                           outcome.err, outcome.report.value_or(""));
        if (!problem.empty()) broken_contract("the JSON file: " + problem);
    }
    const bool direct = outcome.report && outcome.report->find("\r\nAnalysed directly: ") != std::string::npos;
    if (direct) {
        // The ratings per category of the report are those the import
        // folded in this process, read in chunks of a few bytes.
        table_reader table = open_table(memory_source(table_bytes), options.delimiter, 1 + table_bytes.size() % 13);
        imported_ratings imported;
        try {
            imported = import_ratings(table, options, table_path.string());
        } catch (const run_failure& failure) {
            broken_contract("a direct analysis where the import fails: " + failure.message);
        }
        if (!imported.direct) broken_contract("a direct report of a table that fits a data file");
        const std::string& report = *outcome.report;
        const std::size_t section = report.find("\r\nCategory  Ratings");
        const std::size_t total = report.find("\r\nTotal ");
        if (section == std::string::npos || total == std::string::npos) broken_contract("a direct report without totals");
        std::vector<long> totals;
        std::istringstream lines(report.substr(section, total - section));
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string hash;
            long category = 0;
            long count = 0;
            if (fields >> hash >> category >> count) totals.push_back(count);
        }
        const std::vector<long> expected(imported.analysis.rows.category_total.begin(),
                                         imported.analysis.rows.category_total.end());
        if (totals != expected) broken_contract("the direct report counts other ratings than the import folded");
        return;
    }
    if (!outcome.written_data) return;
    // The ratings the import made of the table, in this process.
    // Read in chunks of a few bytes, so that chunk ends fall everywhere.
    table_reader table = open_table(memory_source(table_bytes), options.delimiter, 1 + table_bytes.size() % 13);
    imported_ratings imported;
    try {
        imported = import_ratings(table, options, table_path.string());
    } catch (const run_failure& failure) {
        broken_contract("a data file where the import fails: " + failure.message);
    }
    std::vector<int> echo;
    std::vector<long> totals;
    if (!outcome.report || !read_report(*outcome.report, echo, totals)) broken_contract("the data file is not read back");
    std::vector<int> expected_echo;
    std::vector<long> expected_totals(imported.categories.size());
    const std::size_t width = imported.count_form ? imported.categories.size() : static_cast<std::size_t>(imported.header_raters);
    // A crosstab's contingency form: each subject one rating in its row's
    // category and one in its column's.
    const std::size_t k = imported.categories.size();
    for (std::size_t i = 0; imported.contingency && i < imported.table.size(); ++i) {
        expected_echo.push_back(static_cast<int>(imported.table[i]));
        expected_totals[i / k] += imported.table[i];
        expected_totals[i % k] += imported.table[i];
    }
    for (std::size_t i = 0; i < imported.cells.size(); ++i) {
        const int v = imported.code_number[imported.cells[i]];
        expected_echo.push_back(v);
        if (imported.count_form) {
            expected_totals[i % width] += v;
        } else if (v > 0) {
            ++expected_totals[static_cast<std::size_t>(v - 1)];
        }
    }
    if (echo != expected_echo) broken_contract("the report echoes other numbers than the import made");
    if (totals != expected_totals) broken_contract("the report counts other ratings than the import made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("#import")) {
        const std::size_t line_end = input.find('\n');
        const std::string_view flags = input.substr(7, line_end == std::string_view::npos ? 0 : line_end - 7);
        run_import_input(std::string(flags), std::string(input.substr(line_end == std::string_view::npos ? size : line_end + 1)));
        return 0;
    }
    const fs::path data_path = work_dir() / "data.in";
    const fs::path report_path = work_dir() / "data.out";
    std::error_code ignored;
    fs::remove(report_path, ignored);
    run_outcome outcome;
    outcome.data_before.assign(reinterpret_cast<const char*>(data), size);
    write_file(data_path, outcome.data_before);
    const std::string argument = data_path.string();
    const char* argv[] = {"agreon", argument.c_str(), nullptr};
    console con;
    con.out = memory_output();
    con.err = memory_output();
    outcome.status = run_program(2, argv, con);
    outcome.out = pending_text(con.out);
    outcome.err = pending_text(con.err);
    outcome.report_name = report_path.string();
    if (fs::exists(report_path)) outcome.report = read_file(report_path);
    outcome.data_after = read_file(data_path);
    const std::string broken = check_run_contract(outcome);
    if (!broken.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", broken.c_str());
        std::abort();
    }

    // Once more with --ci --json: the classic run as before, then the
    // interval section, and a JSON file that says what the run did.
    const fs::path json_path = work_dir() / "data.json";
    fs::remove(report_path, ignored);
    fs::remove(json_path, ignored);
    // On a share of the inputs with --per-rater and a benchmark scale too.
    std::vector<const char*> extended_argv = {"agreon", "--ci", "--json"};
    if (size % 3 != 1) extended_argv.push_back("--per-rater");
    if (size % 2 == 0) extended_argv.insert(extended_argv.end(), {"--benchmark", size % 4 == 0 ? "landis-koch" : "fleiss"});
    if (size % 5 == 0) extended_argv.insert(extended_argv.end(), {"--bootstrap", "200", "--seed", "11"});
    extended_argv.push_back(argument.c_str());
    const int extended_argc = static_cast<int>(extended_argv.size());
    extended_argv.push_back(nullptr);
    console extended_con;
    extended_con.out = memory_output();
    extended_con.err = memory_output();
    const int status = run_program(extended_argc, extended_argv.data(), extended_con);
    const std::string report = fs::exists(report_path) ? read_file(report_path) : "";
    std::string problem;
    if (status != outcome.status || pending_text(extended_con.out) != outcome.out ||
        pending_text(extended_con.err) != outcome.err) {
        problem = "the console or the status differ with --ci --json";
    } else if (report.compare(0, outcome.report.value_or("").size(), outcome.report.value_or("")) != 0) {
        problem = "the classic report differs with --ci --json";
    } else {
        problem = check_run_json(fs::exists(json_path) ? read_file(json_path) : "", status, outcome.err, report);
    }
    // Nothing but the outputs is made, and no temporary file is left.
    if (problem.empty()) {
        const std::string others = files_other_than(work_dir(), {"data.in", "data.out", "data.json", "import"});
        if (!others.empty()) problem = "left behind:" + others;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
