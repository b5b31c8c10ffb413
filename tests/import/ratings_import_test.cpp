// SPDX-License-Identifier: Apache-2.0
#include "import/ratings_import.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/dense_counts.h"

namespace {

import_options wide() { return {}; }

// The message the import of `text` ends with, or "" when it succeeds.
std::string failure_of(const std::string& text, const import_options& options) {
    table_reader table = open_table(memory_source(text), 0);
    try {
        import_ratings(table, options, "t.csv");
    } catch (const run_failure& failure) {
        return failure.message;
    }
    return "";
}

// A header and twelve subjects, each row "label,label" (the header's names
// are no label of any case).
std::string table_of(const std::vector<std::string>& labels) {
    std::string text = "rater 1,rater 2\n";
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
        const std::string text = table_of(c.labels);
        table_reader table = open_table(memory_source(text), 0, 5);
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
    import_options o = wide();
    o.categories = {{"yes", "NA"}};
    const std::string text = table_of({"yes", "NA", "N/A"});
    table_reader table = open_table(memory_source(text), 0, 3);
    const imported_ratings r = import_ratings(table, o, "t.csv");
    EXPECT_EQ(r.ratings, 16);  // 24 cells, 8 of them N/A
    EXPECT_EQ(r.missing_cells, 8);
    EXPECT_EQ(r.categories[r.code_number[r.cells[0]] - 1], "yes");
    EXPECT_EQ(r.categories[r.code_number[r.cells[1]] - 1], "NA");
}

// The import of `text`, which must succeed.
imported_ratings import_of(const std::string& text, const import_options& options) {
    table_reader table = open_table(memory_source(text), 0);
    try {
        return import_ratings(table, options, "t.csv");
    } catch (const run_failure& failure) {
        ADD_FAILURE() << failure.message;
    }
    return {};
}

// A subject may hold more ratings of one category than a data file's
// 16-bit count: its table is analysed directly, the count kept whole.
TEST(RatingsImport, ManyRatingsOfOneSubjectAreKeptWhole) {
    const int raters = 70000;  // more than 16 bits count
    std::string text;
    for (int k = 0; k < raters; ++k) text += (k ? ",r" : "r") + std::to_string(k);
    text += "\n";
    for (int k = 0; k < raters; ++k) text += k ? ",yes" : "yes";
    text += "\n";
    // The second row: its first cell empty, then "no" in every fourth
    // column and "yes" elsewhere: 17499 and 52500 ratings.
    for (int k = 0; k < raters; ++k) text += std::string(k ? "," : "") + (k == 0 ? "" : k % 4 ? "yes" : "no");
    text += "\n";
    const imported_ratings r = import_of(text, wide());
    ASSERT_TRUE(r.direct);
    EXPECT_EQ(r.analysis.reason, "a subject with 70000 ratings is more than the count form holds (25)");
    ASSERT_EQ(r.categories, (std::vector<std::string>{"no", "yes"}));
    EXPECT_EQ(r.analysis.rows.category_total, (std::vector<std::int64_t>{17499, 70000 + 52500}));
    EXPECT_EQ(r.analysis.subjects, 2);
    EXPECT_EQ(r.analysis.least_ratings, 69999);
    EXPECT_EQ(r.analysis.most_ratings, 70000);
}

// Past a limit of the data file the reading goes on and the table is
// analysed directly, with the reason from the whole table's numbers; more
// than 25 categories stop it unless --direct is given.
TEST(RatingsImport, TablesPastALimitAreAnalysedDirectly) {
    import_options long_layout = wide();
    long_layout.layout = table_layout::long_form;
    import_options direct = wide();
    direct.direct = true;
    std::string categories = "a,b\n";
    for (int i = 0; i < 52; ++i) categories += "c" + std::to_string(i / 2) + ",c" + std::to_string(i / 2) + "\n";
    std::string subjects = "a,b\n";
    for (int i = 0; i < 5501; ++i) subjects += "1,2\n";
    std::string cells = "a,b\n";
    for (int i = 0; i < 5; ++i) cells += "c" + std::to_string(i) + ",c" + std::to_string(i) + "\n";
    for (int i = 0; i < 2196; ++i) cells += "c0,c1\n";  // 2201 x 5 = 11005 cells
    std::string ratings = "s,r,c\n";
    for (int k = 0; k < 26; ++k) ratings += "s1,r" + std::to_string(k) + (k % 2 ? ",a\n" : ",b\n");
    std::string few = "a,b\n";
    for (int i = 0; i < 9; ++i) few += i % 2 ? "x,y\n" : "y,y\n";
    const struct {
        std::string text;
        import_options options;
        std::string reason;  // of the direct analysis, or the message the run ends with
        std::int64_t subjects;
    } cases[] = {
        {subjects, wide(), "5501 subjects are more than a data file holds (5500)", 5501},
        {subjects + "1,2\n", wide(), "5502 subjects are more than a data file holds (5500)", 5502},
        {cells, wide(), "2201 subjects x 5 categories = 11005 cells are more than a data file holds (11000)", 2201},
        {ratings, long_layout, "a subject with 26 ratings is more than the count form holds (25)", 1},
        {few, wide(), "9 subjects are fewer than a data file needs (10)", 9},
        {few, direct, "--direct", 9},
        {categories, direct, "--direct", 52},
        {categories, wide(),
         "Table 't.csv' has 26 categories, at most 25 fit: is a column an identifier? See --id, or --direct for a "
         "table with that many categories...",
         0},
        // A fault after the limit is met: the whole table is read.
        {subjects + ",\n" + '\0' + "\n", wide(), "Table 't.csv' line 5504 column 1: a NUL byte, this is not a text file...", 0},
    };
    for (const auto& c : cases) {
        if (c.subjects == 0) {
            EXPECT_EQ(failure_of(c.text, c.options), c.reason);
            continue;
        }
        const imported_ratings r = import_of(c.text, c.options);
        EXPECT_TRUE(r.direct) << c.reason;
        EXPECT_EQ(r.analysis.reason, c.reason);
        EXPECT_EQ(r.analysis.subjects, c.subjects) << c.reason;
        EXPECT_TRUE(r.cells.empty() && r.subjects.empty()) << c.reason;
    }
}

// The same ratings in every layout fold to the same rows.
TEST(RatingsImport, EveryLayoutFoldsToTheSameRows) {
    import_options long_layout = wide();
    long_layout.layout = table_layout::long_form;
    long_layout.direct = true;
    import_options wide_direct = wide();
    wide_direct.direct = true;
    import_options counts = wide();
    counts.layout = table_layout::counts;
    counts.direct = true;
    import_options weighted = counts;
    weighted.weight_column = "n";
    import_options crosstab = wide();
    crosstab.layout = table_layout::crosstab;
    crosstab.direct = true;
    // Two raters, twelve subjects: (a,a) x3, (a,b) x2, (b,a) x1, (b,b) x4, (c,b) x2.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a", "a"}, {"a", "a"}, {"a", "a"}, {"a", "b"}, {"a", "b"}, {"b", "a"},
        {"b", "b"}, {"b", "b"}, {"b", "b"}, {"b", "b"}, {"c", "b"}, {"c", "b"}};
    std::string wide_text = "r1,r2\n";
    std::string long_text = "subject,rater,label\n";
    std::string counts_text = "a,b,c\n";
    for (std::size_t s = 0; s < pairs.size(); ++s) {
        const auto& [x, y] = pairs[s];
        wide_text += x + "," + y + "\n";
        long_text += "s" + std::to_string(s) + ",r1," + x + "\n" + "s" + std::to_string(s) + ",r2," + y + "\n";
        counts_text += std::to_string((x == "a") + (y == "a")) + "," + std::to_string((x == "b") + (y == "b")) + "," +
                       std::to_string((x == "c") + (y == "c")) + "\n";
    }
    const std::string weighted_text = "a,n,b,c\n2,3,0,0\n1,3,1,0\n0,4,2,0\n0,2,1,1\n";
    const std::string crosstab_text = "1 \\ 2,a,b,c\na,3,2,0\nb,1,4,0\nc,0,2,0\n";
    const imported_ratings expected = import_of(wide_text, wide_direct);
    const std::vector<std::pair<std::string, import_options>> others = {
        {long_text, long_layout}, {counts_text, counts}, {weighted_text, weighted}, {crosstab_text, crosstab}};
    ASSERT_EQ(expected.categories, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(expected.analysis.rows.category_total, (std::vector<std::int64_t>{9, 13, 2}));
    for (const auto& [text, options] : others) {
        const imported_ratings r = import_of(text, options);
        EXPECT_EQ(r.categories, expected.categories) << text;
        EXPECT_EQ(r.analysis.rows.subjects, 12) << text;
        EXPECT_EQ(r.analysis.rows.category_total, expected.analysis.rows.category_total) << text;
        ASSERT_EQ(r.analysis.rows.rows.size(), expected.analysis.rows.rows.size()) << text;
        for (std::size_t i = 0; i < r.analysis.rows.rows.size(); ++i) {
            EXPECT_EQ(counts_of(r.analysis.rows, r.analysis.rows.rows[i]),
                      counts_of(expected.analysis.rows, expected.analysis.rows.rows[i]))
                << text;
            EXPECT_EQ(r.analysis.rows.rows[i].times, expected.analysis.rows.rows[i].times) << text;
        }
    }
}

// Subjects without a rating: the first 5500 named, the others counted.
TEST(RatingsImport, LeftOutSubjectsBeyond5500AreCounted) {
    import_options o = wide();
    o.id_column = "id";
    std::string text = "id,a,b\n";
    for (int i = 1; i <= 12; ++i) text += "k" + std::to_string(i) + ",x,y\n";
    for (int i = 1; i <= 5503; ++i) text += "n" + std::to_string(i) + ",,NA\n";
    table_reader table = open_table(memory_source(text), 0);
    const imported_ratings r = import_ratings(table, o, "t.csv");
    EXPECT_EQ(r.subjects.size(), 12u);
    ASSERT_EQ(r.left_out.size(), 5500u);
    EXPECT_EQ(r.left_out.front().id, "n1");
    EXPECT_EQ(r.left_out.back().id, "n5500");
    EXPECT_EQ(r.left_out.back().line, 5500 + 13);
    EXPECT_EQ(r.left_out_unnamed, 3);
    EXPECT_EQ(left_out_count(r), 5503);
    EXPECT_EQ(r.missing_cells, 2 * 5503);
}

// The summary's numbers: ratings, missing cells (those of subjects left out
// too) and the subjects kept, in the long layout in order of first
// appearance.
TEST(RatingsImport, CountsAndOrderOfTheLongLayout) {
    import_options o = wide();
    o.layout = table_layout::long_form;
    std::string text = "subject,rater,category\n";
    for (int i = 12; i >= 1; --i) {
        text += "s" + std::to_string(i) + ",ann," + (i % 3 ? "a" : "b") + "\n";
        text += "s" + std::to_string(i) + ",bo," + (i % 2 ? "a" : "NA") + "\n";
    }
    text += "s13,ann,\ns13,bo,N/A\n";
    table_reader table = open_table(memory_source(text), 0, 3);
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

// The first row is judged only without --header or --no-header, and only a
// row of ratings found below is a sign: names, or missing markers alone,
// are none.
TEST(RatingsImport, FirstRowJudgedAsNamesOrRatings) {
    std::string below;
    for (int i = 0; i < 10; ++i) below += i % 2 ? "yes,no,yes\n" : "no,no,yes\n";
    const struct {
        const char* what;
        std::string first;
        bool header;  // --header given
        bool doubtful;
    } cases[] = {
        {"labels found below", "yes,no,no\n", false, true},
        {"labels and a marker", "yes,NA,no\n", false, true},
        {"the same with --header", "yes,no,no\n", true, false},
        {"missing markers only", "NA,NA,\n", false, false},
        {"one name among labels", "yes,Dr B,no\n", false, false},
    };
    for (const auto& c : cases) {
        import_options o = wide();
        o.header = c.header;
        const std::string message = failure_of(c.first + below, o);
        EXPECT_EQ(message.find("the first row looks like ratings") != std::string::npos, c.doubtful)
            << c.what << ": " << message;
        if (!c.doubtful) {
            EXPECT_EQ(message, "") << c.what;
        }
    }
}

// The columns are judged unless --rater-columns names the raters; tables
// of fewer than 10 rows are never judged by a different value in every row,
// but still by a column that shares no label with the others.
TEST(RatingsImport, ColumnsJudgedFromTenRows) {
    const auto table = [](int rows) {
        std::string text = "id,r1,r2\n";
        for (int i = 0; i < rows; ++i) text += "S" + std::to_string(i) + (i % 3 ? ",yes,no\n" : ",no,no\n");
        return text;
    };
    EXPECT_EQ(failure_of(table(9), wide()),
              "Table 't.csv' column 1 ('id') shares no label with the other rater columns: not a rater? Name the "
              "raters with --rater-columns...");
    EXPECT_EQ(failure_of(table(10), wide()),
              "Table 't.csv' column 1 ('id') holds a different value in every row: an identifier (--id id), or a long "
              "table (--long)?...");
    import_options named = wide();
    named.rater_columns = {{"r1", "3"}};
    EXPECT_EQ(failure_of(table(10), named), "");
    import_options with_id = wide();
    with_id.id_column = "id";
    EXPECT_EQ(failure_of(table(10), with_id), "");
}

}  // namespace
