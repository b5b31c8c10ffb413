// SPDX-License-Identifier: Apache-2.0
#include "run/report_name.h"

#include <gtest/gtest.h>

namespace {

// Checks how output names are made from an input path by cutting at a dot and adding an extension.
// The first function cuts at the first dot of the whole argument, even one in a directory name, so
// "old.d/x.in" becomes "old.out". The second looks for the dot only after the last slash and keeps
// the directory.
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

// A file name that starts with a dot has nothing before the cut, so "./.hidden.csv" leaves just
// "./.in".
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

}  // namespace
