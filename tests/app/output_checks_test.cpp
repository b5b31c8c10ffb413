// SPDX-License-Identifier: Apache-2.0
#include "app/output_checks.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string title = std::string(title_line) + "\r\n";

// What each output may replace: an empty file or a file of the program's;
// a data file only an import's data file.
TEST(OutputChecks, OnlyTheProgramsOwnFilesMayBeReplaced) {
    temp_dir dir;
    const fs::path p = dir.path / "x";
    using enum existing_file;
    const struct {
        const char* what;
        std::string content;  // the file's bytes
        existing_file report;
        existing_file data_file;
    } files[] = {
        {"an empty file", "", own, own},
        {"a report", title + "\r\nTITLE: A\r\n", own, foreign},
        {"a report of only its title line", title, own, foreign},
        {"the title without its line end", std::string(title_line), foreign, foreign},
        {"the title with a lone LF", std::string(title_line) + "\n", foreign, foreign},
        {"a JSON file", "{\"status\":\"error\",\"message\":\"x\"}\n", own, foreign},
        {"another JSON document", "{\"mine\":1}\n", foreign, foreign},
        {"a data file of an import", "Written by agreon --import from t.csv\r\nTITLE: t\r\n", own, own},
        {"a user's notes", "MY NOTES\n", foreign, foreign},
        {"a hand-written data file", "TITLE: mine\r\nTABLE 2\r\n", foreign, foreign},
    };
    for (const auto& f : files) {
        write_file(p, f.content);
        name_status status;
        EXPECT_EQ(judge_existing(p.string(), replaced_by_report, status), f.report) << f.what;
        EXPECT_EQ(judge_existing(p.string(), replaced_by_json, status), f.report) << f.what;
        EXPECT_EQ(judge_existing(p.string(), replaced_by_data_file, status), f.data_file) << f.what;
    }
}

// The earlier outputs that a failed run names: a JSON file with the results
// of a completed run, a data file that an import wrote.
TEST(OutputChecks, EarlierOutputsAreKnownByTheirStart) {
    temp_dir dir;
    const fs::path p = dir.path / "x";
    const struct {
        std::string content;
        bool ok_json;
        bool import_data;
    } files[] = {
        {"{\"status\":\"ok\",\"input\":\"a.in\"}\n", true, false},
        {"{\"status\":\"error\",\"message\":\"x\"}\n", false, false},
        {"{\"status\":\"o", false, false},
        {"Written by agreon --import from t.csv\r\n", false, true},
        {"Written by agreon --import from", false, false},
        {title, false, false},
        {"", false, false},
    };
    for (const auto& f : files) {
        write_file(p, f.content);
        EXPECT_EQ(holds_ok_json(p.string()), f.ok_json) << f.content;
        EXPECT_EQ(holds_import_data(p.string()), f.import_data) << f.content;
    }
    fs::remove(p);
    EXPECT_FALSE(holds_ok_json(p.string()));
    EXPECT_FALSE(holds_import_data(p.string()));
}

}  // namespace
