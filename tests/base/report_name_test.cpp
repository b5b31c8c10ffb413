// SPDX-License-Identifier: Apache-2.0
#include "base/report_name.h"

#include <gtest/gtest.h>

namespace {

TEST(DeriveReportName, FirstDotWherever) {
    const struct {
        const char* argument;
        const char* report;
    } cases[] = {
        {"survey.dat", "survey.out"},
        {"survey", "survey.out"},
        {"SURVEY.DAT", "SURVEY.out"},
        {"data.old.txt", "data.out"},
        {"sub/x.in", "sub/x.out"},
        {"old.d/x.in", "old.out"},
        {"../x.in", ".out"},
        {"x.out", "x.out"},
        {"survey_of_2024.dat", "survey_of_2024.out"},  // no length limit
        {"a_very_long_directory_name/and_a_long_file_name", "a_very_long_directory_name/and_a_long_file_name.out"},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_report_name(c.argument), c.report) << c.argument;
}

TEST(DeriveNameBeside, FirstDotOfTheFileNameOnly) {
    const struct {
        const char* path;
        const char* extension;
        const char* name;
    } cases[] = {
        {"ratings.csv", ".in", "ratings.in"},
        {"ratings", ".in", "ratings.in"},
        {"ratings.2024.csv", ".in", "ratings.in"},
        {"old.d/ratings.csv", ".in", "old.d/ratings.in"},  // the dot of the directory is kept
        {"../ratings.csv", ".in", "../ratings.in"},
        {"./.hidden.csv", ".in", "./.in"},
        {"/data/v1.2/x.in", ".out", "/data/v1.2/x.out"},
        {"x.out", ".out", "x.out"},
    };
    for (const auto& c : cases) EXPECT_EQ(derive_name_beside(c.path, c.extension), c.name) << c.path;
}

// On Windows a backslash separates directories too, and a drive prefix ends
// one: no output of an import may land outside the table's directory.
TEST(DeriveNameBeside, WindowsSeparatorsAndDrives) {
    const struct {
        const char* path;
        const char* data_file;
        const char* file_name;
    } cases[] = {
        {"my.data\\r.csv", "my.data\\r.in", "r.csv"},
        {".\\Ratings.csv", ".\\Ratings.in", "Ratings.csv"},
        {"dir.v2\\x.csv", "dir.v2\\x.in", "x.csv"},
        {"Z:\\tmp\\C.study\\ratings.csv", "Z:\\tmp\\C.study\\ratings.in", "ratings.csv"},
        {"C:\\a.b\\x.csv", "C:\\a.b\\x.in", "x.csv"},
        {"\\\\server\\share.v1\\x.csv", "\\\\server\\share.v1\\x.in", "x.csv"},
        {"C:x.v1.csv", "C:x.in", "x.v1.csv"},
        {"c:.csv", "c:.in", ".csv"},
        {"dir.v2/sub\\x.csv", "dir.v2/sub\\x.in", "x.csv"},
        {"sub.d\\x", "sub.d\\x.in", "x"},
        {"1:x.csv", "1:x.in", "1:x.csv"},  // no drive letter: a name of its own
    };
    for (const auto& c : cases) {
        EXPECT_EQ(derive_name_beside(c.path, ".in", path_rule::windows), c.data_file) << c.path;
        EXPECT_EQ(file_name_of(c.path, path_rule::windows), c.file_name) << c.path;
    }
    // The same paths on POSIX systems: a backslash is part of a file name.
    EXPECT_EQ(derive_name_beside("my.data\\r.csv", ".in", path_rule::posix), "my.in");
    EXPECT_EQ(file_name_of("C:\\a.b\\x.csv", path_rule::posix), "C:\\a.b\\x.csv");
}

}  // namespace
