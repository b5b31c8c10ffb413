// SPDX-License-Identifier: Apache-2.0
#include "import/ratings_import.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/fatal_error.h"

namespace {

command_options wide() {
    command_options o;
    o.import_file = "t.csv";
    return o;
}

// The message the import of `text` ends with, or "" when it succeeds.
std::string failure_of(const std::string& text, const command_options& options) {
    const ratings_table table = read_table(text, 0);
    try {
        import_ratings(table, options, "t.csv");
    } catch (const run_failure& failure) {
        return failure.message;
    }
    return "";
}

// A header and twelve subjects, each row "label,label".
std::string table_of(const std::vector<std::string>& labels) {
    std::string text = "a,b\n";
    for (std::size_t i = 0; i < 12; ++i) text += labels[i % labels.size()] + "," + labels[(i + 1) % labels.size()] + "\n";
    return text;
}

// Numbers by value when every label is a whole number (equal values by
// their bytes), otherwise byte order, which puts upper case first.
TEST(RatingsImport, OrderOfCategories) {
    const struct {
        std::vector<std::string> labels;
        std::vector<std::string> order;
    } cases[] = {
        {{"10", "2", "1", "-3"}, {"-3", "1", "2", "10"}},
        {{"1", "01", "001", "0"}, {"0", "001", "01", "1"}},
        {{"-0", "0", "-1"}, {"-1", "-0", "0"}},
        {{"12345678901234567890", "9"}, {"9", "12345678901234567890"}},
        {{"10", "2", "x"}, {"10", "2", "x"}},
        {{"b", "B", "a", "\xc3\xa9", "Z"}, {"B", "Z", "a", "b", "\xc3\xa9"}},
        {{"1.5", "1"}, {"1", "1.5"}},
    };
    for (const auto& c : cases) {
        const std::string text = table_of(c.labels);  // the table's texts point into it
        const ratings_table table = read_table(text, 0);
        const imported_ratings r = import_ratings(table, wide(), "t.csv");
        EXPECT_EQ(std::vector<std::string>(r.categories.begin(), r.categories.end()), c.order) << c.order.front();
        // each cell still stands for its own label
        for (std::size_t s = 0; s < r.subjects.size(); ++s) {
            EXPECT_EQ(r.categories[r.code_number[r.cells[2 * s]] - 1], c.labels[s % c.labels.size()]);
        }
    }
}

// A category of --categories is one even when it is a default marker; the
// other markers stay.
TEST(RatingsImport, CategoriesOverDefaultMarkers) {
    command_options o = wide();
    o.categories = {{"yes", "NA"}};
    const std::string text = table_of({"yes", "NA", "N/A"});
    const ratings_table table = read_table(text, 0);
    const imported_ratings r = import_ratings(table, o, "t.csv");
    EXPECT_EQ(r.ratings, 16);  // 24 cells, 8 of them N/A
    EXPECT_EQ(r.missing_cells, 8);
    EXPECT_EQ(r.categories[r.code_number[r.cells[0]] - 1], "yes");
    EXPECT_EQ(r.categories[r.code_number[r.cells[1]] - 1], "NA");
}

// A subject may hold at most 32767 ratings of one category: only the long
// layout with so many raters can get there.
TEST(RatingsImport, RatingsOfOneCategoryAtMost32767) {
    command_options o = wide();
    o.long_layout = true;
    for (int extra : {0, 1}) {
        std::string text = "s,r,c\n";
        for (int k = 0; k < 32767 + extra; ++k) text += "s1,r" + std::to_string(k) + ",yes\n";
        for (int i = 2; i <= 11; ++i) text += "s" + std::to_string(i) + ",r0,no\n";
        const std::string message = failure_of(text, o);
        if (extra == 0) {
            // 32767 is within the limit; the count form's own then refuses it
            EXPECT_EQ(message, "Table 't.csv' line 2: a subject with 32767 ratings, at most 25 fit in the count form...");
        } else {
            EXPECT_EQ(message, "Table 't.csv' line 2: a subject with 32768 ratings of 'yes', at most 32767 fit...");
        }
    }
}

// The summary's numbers: ratings, missing cells (those of subjects left out
// too) and the subjects kept, in the long layout in order of first
// appearance.
TEST(RatingsImport, CountsAndOrderOfTheLongLayout) {
    command_options o = wide();
    o.long_layout = true;
    std::string text = "subject,rater,category\n";
    for (int i = 12; i >= 1; --i) {
        text += "s" + std::to_string(i) + ",ann," + (i % 3 ? "a" : "b") + "\n";
        text += "s" + std::to_string(i) + ",bo," + (i % 2 ? "a" : "NA") + "\n";
    }
    text += "s13,ann,\ns13,bo,N/A\n";
    const ratings_table table = read_table(text, 0);
    const imported_ratings r = import_ratings(table, o, "t.csv");
    EXPECT_EQ(r.ratings, 18);
    EXPECT_EQ(r.missing_cells, 8);
    ASSERT_EQ(r.subjects.size(), 12u);
    EXPECT_EQ(r.subjects.front().id, "s12");
    EXPECT_EQ(r.subjects.front().line, 2);
    EXPECT_EQ(r.subjects.back().id, "s1");
    ASSERT_EQ(r.left_out.size(), 1u);
    EXPECT_EQ(r.left_out.front().id, "s13");
    EXPECT_EQ(r.left_out.front().line, 26);
    EXPECT_FALSE(r.count_form);
    EXPECT_EQ(r.header_raters, 2);
}

}  // namespace
