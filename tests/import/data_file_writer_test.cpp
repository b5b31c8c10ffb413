// SPDX-License-Identifier: Apache-2.0
#include "import/data_file_writer.h"

#include <string>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace {

std::string written(const imported_ratings& r, std::string_view path, std::string_view title) {
    text_output out = memory_output();
    write_data_file(out, r, path, title);
    return std::string(pending_text(out));
}

// Two raters, two categories in the code form, the codes of the reading
// given their numbers by code_number.
imported_ratings code_form() {
    imported_ratings r;
    r.categories = {"no", "yes"};
    r.raters = {"Ann", "Bo"};
    r.rater_columns = {2, 3};
    r.rater_names = true;
    r.subject_ids = true;
    r.subjects = {{"s1", 2}, {"s2", 3}};
    r.left_out = {{"s3", 4}};
    r.header_raters = 2;
    r.rater_count = 2;
    r.cells = {1, 2, 2, 0};          // codes in the order read: 1 = yes, 2 = no
    r.code_number = {0, 2, 1};
    return r;
}

TEST(DataFileWriter, CodeFormWithEveryCommentLine) {
    EXPECT_EQ(written(code_form(), "dir/r.csv", "Study A"),
              with_crlf("Written by agreon --import from dir/r.csv\n"
                        "Category 1 = no\nCategory 2 = yes\n"
                        "Rater 1 = Ann\nRater 2 = Bo\n"
                        "Subject 1 = s1\nSubject 2 = s2\n"
                        "Left out, no rating: s3\n"
                        "TITLE: Study A\nTABLE 3\nCATEGORIES 2\nRATERS 2\nSUBJECTS 2\nDATA\n"
                        "2 1\n1 0\n"));
}

// Without names the columns and lines stand in; the count form says why
// RATERS is what it is, names no rater of the long layout, and writes
// counts as they are.
TEST(DataFileWriter, CountFormWithoutNames) {
    imported_ratings r;
    r.categories = {"1", "2"};
    r.subjects = {{"", 3}, {"", 5}};
    r.left_out = {{"", 4}};
    r.count_form = true;
    r.header_raters = 3;
    r.rater_count = 40;
    r.cells = {3, 0, 12, 25};
    for (std::uint16_t v = 0; v <= 25; ++v) r.code_number.push_back(v);
    EXPECT_EQ(written(r, "r.csv", "r.csv"),
              with_crlf("Written by agreon --import from r.csv\n"
                        "Count form: 40 raters are more than a code row holds; RATERS is the most ratings of one subject\n"
                        "Category 1 = 1\nCategory 2 = 2\n"
                        "Subject 1 = line 3\nSubject 2 = line 5\n"
                        "Left out, no rating: line 4\n"
                        "TITLE: r.csv\nTABLE 2\nCATEGORIES 2\nRATERS 3\nSUBJECTS 2\nDATA\n"
                        "3 0\n12 25\n"));
    // The wide layout's raters keep their columns.
    r.rater_columns = {2, 3};
    r.rater_count = 2;
    EXPECT_NE(written(r, "r.csv", "r.csv").find("\r\nRater 2 = column 3\r\n"), std::string::npos);
}

// No text can end a line early, start a header line of its own or end the
// file: every control byte becomes a blank, other bytes stay as they are.
TEST(DataFileWriter, ControlBytesBecomeBlanks) {
    imported_ratings r = code_form();
    const std::string label = "a\r\nTITLE: x\x1a\t\x7f\x01\xc3\xa9";
    r.categories = {label, "yes"};
    r.raters = {"\nTABLE 2", "Bo"};
    r.subjects = {{"s\n1", 2}, {"s2", 3}};
    const std::string text = written(r, "d\r/r.csv", "T\nDATA");
    EXPECT_NE(text.find("\r\nCategory 1 = a  TITLE: x    \xc3\xa9\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nRater 1 =  TABLE 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSubject 1 = s 1\r\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with("Written by agreon --import from d /r.csv\r\n"));
    EXPECT_NE(text.find("\r\nTITLE: T DATA\r\nTABLE 3\r\n"), std::string::npos);
    // one TITLE line at the start of a line, one line per comment, CR only before LF
    EXPECT_EQ(text.find("\r\nTITLE"), text.rfind("\r\nTITLE"));
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        EXPECT_EQ(text[at + 1], '\n');
    }
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
}

TEST(DataFileWriter, MarkerLine) {
    EXPECT_TRUE(is_import_marker("Written by agreon --import from x.csv"));
    EXPECT_TRUE(is_import_marker(std::string(import_marker)));
    EXPECT_FALSE(is_import_marker("written by agreon --import from x.csv"));
    EXPECT_FALSE(is_import_marker(" Written by agreon --import from x.csv"));
    EXPECT_FALSE(is_import_marker("Title: Written by agreon --import from"));
    EXPECT_FALSE(is_import_marker(""));
}

}  // namespace
