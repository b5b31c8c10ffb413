// SPDX-License-Identifier: Apache-2.0
// Runs the built program on every case of the tables in tests/e2e (see
// the README there) and compares the files, the console and the status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/json_check.h"
#include "e2e/program_runner.h"
#include "base/messages.h"
#include "support/message_forms.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct e2e_case {
    std::string table;  // the table's name without ".cases"
    std::string name;
    std::vector<std::string> arguments;
    int status = 0;
    std::string text;     // the report name, or the error message
    std::string summary;  // the import's summary line, or empty
};

std::string trim(const std::string& s) {
    auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!s.empty() && s.back() == separator) parts.emplace_back();
    return parts;
}

fs::path cases_dir() { return fs::path(AGREON_SOURCE_DIR) / "tests" / "e2e"; }

std::vector<e2e_case> load_cases() {
    std::vector<fs::path> tables;
    for (const auto& entry : fs::directory_iterator(cases_dir())) {
        if (entry.path().extension() == ".cases") tables.push_back(entry.path());
    }
    std::sort(tables.begin(), tables.end());
    std::vector<e2e_case> cases;
    for (const auto& table : tables) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            if (trim(line).empty() || trim(line)[0] == '#') continue;
            auto columns = split(line, '|');
            e2e_case c;
            c.table = table.stem().string();
            if (columns.size() != 4 && columns.size() != 5) {
                c.name = "malformed_row";
                c.text = line;
                c.status = -1;
                cases.push_back(c);
                continue;
            }
            c.name = trim(columns[0]);
            std::istringstream args(trim(columns[1]));
            for (std::string a; args >> a;) c.arguments.push_back(a);
            c.status = std::atoi(trim(columns[2]).c_str());
            c.text = trim(columns[3]);
            if (columns.size() == 5) c.summary = trim(columns[4]);
            cases.push_back(c);
        }
    }
    return cases;
}

const std::string expected_suffix = ".expected";
// Case files that are not copied into the run's directory: the whole
// standard output or error stream (LF for CR LF), and the run's limit on
// the size of a file it writes, in bytes.
const std::string console_file = "console.stdout";
const std::string console_err_file = "console.stderr";
const std::string file_size_file = "file_size.limit";

// Tables whose name begins with this run only on a Windows build (under
// wine): their paths are Windows paths.
const std::string windows_table_prefix = "windows_";

bool testing_windows_build() {
    const char* program = std::getenv("AGREON_TEST_PROGRAM");
    return program != nullptr && std::string_view(program).ends_with(".exe");
}

bool is_expected_file(const fs::path& p) {
    const std::string name = p.filename().string();
    return name.size() > expected_suffix.size() &&
           name.compare(name.size() - expected_suffix.size(), expected_suffix.size(), expected_suffix) == 0;
}

// What a tree holds: relative path to "link:TARGET", "dir" or the file's bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root);
        if (it->is_symlink()) {
            files[rel.string()] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            files[rel.string()] = "dir";
        } else {
            files[rel.string()] = read_file(it->path());
        }
    }
    return files;
}

// gtest names a case by its table and row.
void PrintTo(const e2e_case& c, std::ostream* os) { *os << c.table << ".cases: " << c.name; }

class EndToEnd : public ::testing::TestWithParam<e2e_case> {};

TEST_P(EndToEnd, Run) {
    const e2e_case& c = GetParam();
    ASSERT_NE(c.status, -1) << "malformed row in " << c.table << ".cases: " << c.text;
    if (c.table.starts_with(windows_table_prefix) && !testing_windows_build()) {
        GTEST_SKIP() << "a case of Windows paths, run on the Windows build";
    }
    const fs::path source = cases_dir() / c.table / c.name;
    ASSERT_TRUE(fs::is_directory(source)) << "no case directory " << source;

    temp_dir tmp;
    const fs::path run_dir = tmp.path / "run";
    fs::create_directory(run_dir);
    std::map<std::string, std::string> expected_outputs;
    std::set<std::string> expected_ends;
    std::set<std::string> expected_starts;
    std::set<std::string> partial_json;
    std::optional<std::string> expected_console;
    std::optional<std::string> expected_console_err;
    run_setting setting;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(source);
        if (rel == console_file) {
            expected_console = with_crlf(read_file(it->path()));
            continue;
        }
        if (rel == console_err_file) {
            expected_console_err = with_crlf(read_file(it->path()));
            continue;
        }
        if (rel == file_size_file) {
            setting.file_size_limit = std::stoul(read_file(it->path()));
            continue;
        }
        if (!it->is_symlink() && it->is_regular_file() && is_expected_file(it->path())) {
            std::string target = rel.string();
            target.resize(target.size() - expected_suffix.size());
            // NAME.end.expected: the file must end with it; NAME.json.part.expected:
            // the JSON file must hold its keys, and may hold others.
            if (target.ends_with(".end")) {
                target.resize(target.size() - 4);
                expected_ends.insert(target);
            } else if (target.ends_with(".start")) {
                target.resize(target.size() - 6);
                expected_starts.insert(target);
            } else if (target.ends_with(".json.part")) {
                target.resize(target.size() - 5);
                partial_json.insert(target);
            }
            // A JSON file follows JSON's conventions (LF) and is compared as JSON.
            expected_outputs[target] = target.ends_with(".json") ? read_file(it->path()) : with_crlf(read_file(it->path()));
            continue;
        }
        if (it->is_symlink()) {
            fs::copy_symlink(it->path(), run_dir / rel);
        } else if (it->is_directory()) {
            fs::create_directory(run_dir / rel);
        } else {
            fs::copy_file(it->path(), run_dir / rel);
        }
    }
    const auto inputs = snapshot(run_dir);

    const program_result result = run_agreon(run_dir, c.arguments, setting);

    std::string expected_stdout = with_crlf(std::string(title_line) + "\n\n");
    std::string expected_stderr;
    if (!c.summary.empty()) expected_stdout += with_crlf(c.summary + "\n");
    if (c.status == 0) {
        expected_stdout += with_crlf("All kappa results in file '" + c.text + "'\n");
    } else if (c.status == 1) {
        expected_stderr = with_crlf("*** Error ***\n-> " + c.text + "\n*** End ***\n");
    } else {
        // A usage error: no title line, the message alone.
        expected_stdout.clear();
        expected_stderr = with_crlf(c.text + "\n");
    }
    if (expected_console) expected_stdout = *expected_console;
    if (expected_console_err) expected_stderr = *expected_console_err;
    if (c.status == 1) {
        EXPECT_TRUE(std::find(messages::all.begin(), messages::all.end(), c.text) != messages::all.end() ||
                    messages::is_import_message(c.text) || messages::is_output_message(c.text))
            << "a message of no known form: " << c.text;
    }
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, expected_stdout);
    EXPECT_EQ(result.err, expected_stderr);

    const auto after = snapshot(run_dir);
    for (const auto& [name, content] : inputs) {
        auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << "input " << name << " is gone";
        } else if (expected_outputs.count(name) == 0) {
            EXPECT_EQ(found->second, content) << "input " << name << " was changed";
        }
    }
    for (const auto& [name, content] : expected_outputs) {
        auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << "no output file " << name;
        } else if (name.ends_with(".json")) {
            EXPECT_EQ(partial_json.count(name) != 0 ? compare_json_part(found->second, content)
                                                    : compare_json(found->second, content),
                      "")
                << "output file " << name;
            // The JSON holds the numbers that the report of the same run shows.
            const std::string report = fs::path(name).replace_extension(".out").string();
            if (after.count(report) != 0) {
                EXPECT_EQ(compare_json_with_report(found->second, after.at(report)), "") << "output file " << name;
            }
        } else if (expected_starts.count(name) != 0) {
            EXPECT_TRUE(found->second.starts_with(content)) << "output file " << name << " does not begin with:\n"
                                                            << content << "\nit holds:\n" << found->second;
        } else if (expected_ends.count(name) != 0) {
            EXPECT_TRUE(found->second.ends_with(content)) << "output file " << name << " does not end with:\n"
                                                          << content << "\nit holds:\n" << found->second;
        } else {
            EXPECT_EQ(found->second, content) << "output file " << name;
        }
    }
    for (const auto& [name, content] : after) {
        if (inputs.count(name) == 0 && expected_outputs.count(name) == 0) {
            ADD_FAILURE() << "unexpected file " << name << " holding:\n" << content;
        }
    }
}

// Every bundled example runs to its expected report (agreon.in as the
// default data file, the others named on the command line).
TEST(Examples, EveryExampleGivesItsExpectedReport) {
    const fs::path examples = fs::path(AGREON_SOURCE_DIR) / "examples";
    const fs::path expected_dir = cases_dir() / "examples";
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() == ".in") inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty());
    for (const auto& entry : fs::directory_iterator(expected_dir)) {
        const std::string stem = fs::path(entry.path().stem()).stem().string();
        EXPECT_TRUE(fs::exists(examples / (stem + ".in"))) << "no example for " << entry.path();
    }
    for (const auto& input : inputs) {
        const std::string stem = input.stem().string();
        const fs::path expected = expected_dir / (stem + ".out.expected");
        ASSERT_TRUE(fs::exists(expected)) << "no expected report for " << input;
        temp_dir tmp;
        fs::copy_file(input, tmp.path / input.filename());
        const bool default_run = input.filename() == "agreon.in";
        const program_result result =
            run_agreon(tmp.path, default_run ? std::vector<std::string>{} : std::vector{input.filename().string()});
        EXPECT_EQ(result.status, 0) << input;
        EXPECT_EQ(result.err, "") << input;
        EXPECT_EQ(read_file(tmp.path / (stem + ".out")), with_crlf(read_file(expected))) << input;
    }
}

// The README's import command, run in a copy of the source tree's examples
// (with the committed data file from the last import in place), writes
// exactly the data file and the report that are committed beside the table,
// and that report is the expected one.
TEST(Examples, ImportGivesTheCommittedDataFileAndReport) {
    const fs::path examples = fs::path(AGREON_SOURCE_DIR) / "examples";
    temp_dir tmp;
    fs::create_directory(tmp.path / "examples");
    fs::copy_file(examples / "ratings.csv", tmp.path / "examples" / "ratings.csv");
    fs::copy_file(examples / "ratings.in", tmp.path / "examples" / "ratings.in");
    const program_result result = run_agreon(tmp.path, {"--import", "examples/ratings.csv", "--id", "subject"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, with_crlf(std::string(title_line) +
                                    "\n\nImported 10 subjects, 3 raters, 3 categories: 26 ratings read, "
                                    "4 missing cells, 0 subjects left out\n"
                                    "All kappa results in file 'examples/ratings.out'\n"));
    EXPECT_EQ(read_file(tmp.path / "examples" / "ratings.in"), read_file(examples / "ratings.in"));
    EXPECT_EQ(read_file(tmp.path / "examples" / "ratings.out"), read_file(examples / "ratings.out"));
    EXPECT_EQ(read_file(examples / "ratings.out"), with_crlf(read_file(cases_dir() / "examples" / "ratings.out.expected")));
}

std::string case_name(const ::testing::TestParamInfo<e2e_case>& info) {
    std::string name = info.param.table + "_" + info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(load_cases()), case_name);

}  // namespace
