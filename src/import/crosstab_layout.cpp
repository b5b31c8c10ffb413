// SPDX-License-Identifier: Apache-2.0
#include "import/crosstab_layout.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "import/count_cells.h"
#include "import/direct_reason.h"
#include "import/direct_rows.h"
#include "import/label_set.h"
#include "import/table_limits.h"

using namespace table_import;

namespace {

// The square table of counts as it was read: row a and column b of the
// categories the first row names (in its order), each with its label
// number.
struct crosstab_counts {
    std::size_t named = 0;
    std::vector<std::int64_t> table;  // named x named, row by row
    std::vector<std::int32_t> label_of;
};

// Ends the run when the last row and column (`name`) hold the sums of the
// others.
void check_totals(const message_start& m, const crosstab_counts& counts, const std::string& name) {
    const std::size_t named = counts.named;
    const std::vector<std::int64_t>& table = counts.table;
    const std::size_t t = named - 1;
    bool totals = true;
    __int128 all = 0;
    for (std::size_t a = 0; a < t && totals; ++a) {
        __int128 across = 0;
        __int128 down = 0;
        for (std::size_t b = 0; b < t; ++b) {
            across += table[a * named + b];
            down += table[b * named + a];
        }
        all += across;
        totals = across == table[a * named + t] && down == table[t * named + a];
    }
    if (totals && all == table[t * named + t]) {
        fail_table(m, "has a last row and column that hold the sums of the others (" + quoted(name) +
                          "): remove them, or name the categories with --categories");
    }
}

// The counts as the rows of a direct analysis (the subjects of each cell
// with their two ratings) and as the ratings of its two raters.
void gather_crosstab(const crosstab_counts& counts, row_gatherer& gathered, rater_gatherer& by_rater) {
    const std::size_t named = counts.named;
    const std::vector<std::int64_t>& table = counts.table;
    const std::vector<std::int32_t>& label_of = counts.label_of;
    for (std::size_t a = 0; a < named; ++a) {
        for (std::size_t b = 0; b < named; ++b) {
            const std::int64_t x = table[a * named + b];
            if (x == 0) continue;
            rated_cell cells[2] = {{label_of[a], 1}, {label_of[b], 1}};
            if (a == b) cells[0].count = 2;
            gather_row(gathered, std::span<rated_cell>(cells, a == b ? 1 : 2), x);
            rater_cell pair[2] = {{0, label_of[a]}, {1, label_of[b]}};
            gather_rater_row(by_rater, pair, x);
        }
    }
}

// The contingency form's counts in `r`, rows and columns in the order of
// the categories (`category`, from order_categories), those the table
// does not name (of --categories) with 0.
void finish_contingency(imported_ratings& r, const crosstab_counts& counts, const std::vector<std::uint16_t>& category) {
    const std::size_t named = counts.named;
    const std::vector<std::int64_t>& table = counts.table;
    const std::vector<std::int32_t>& label_of = counts.label_of;
    const std::size_t k = r.categories.size();
    r.contingency = true;
    r.count_form = false;
    r.header_raters = 2;
    r.table.assign(k * k, 0);
    for (std::size_t a = 0; a < named; ++a) {
        for (std::size_t b = 0; b < named; ++b) {
            const std::size_t row = category[static_cast<std::size_t>(label_of[a])] - 1u;
            const std::size_t column = category[static_cast<std::size_t>(label_of[b])] - 1u;
            r.table[row * k + column] = table[a * named + b];
        }
    }
}

}  // namespace

imported_ratings import_crosstab(row_reader& rows, const import_options& options, const message_start& m) {
    imported_ratings r;
    r.layout = table_layout::crosstab;
    r.rater_count = 2;
    table_row first;
    rows.next(first);
    const std::size_t width = first.cells.size();
    if (width < 3) {
        fail_at(m, first.line, 0,
                counted(static_cast<std::int64_t>(width), "cell") +
                    " where a crosstab has a free cell and a column per category (2 or more)");
    }
    label_set labels = make_label_set(options);
    if (labels.labels.size() > labels.limit) fail_categories(m, labels.labels.size());
    const std::size_t named = width - 1;  // the categories the table names
    std::vector<std::string> names;
    crosstab_counts counts;
    counts.named = named;
    std::vector<std::int32_t>& label_of = counts.label_of;
    for (std::size_t c = 1; c < width; ++c) {
        names.emplace_back(first.cells[c].text);
        label_of.push_back(category_column(labels, m, first.line, c, first.cells[c].text));
    }
    // The rows: one per category named, in the header's order.
    counts.table.assign(named * named, 0);
    std::vector<std::int64_t>& table = counts.table;
    std::size_t row_number = 0;
    std::int64_t last_line = first.line;
    for (table_row row; rows.next(row);) {
        check_width(m, row, width, false, true);
        if (row_number == named) {
            fail_at(m, row.line, 0,
                    "a row after the " + std::to_string(named) + " rows of the categories the first row names");
        }
        if (row.cells[0].text != names[row_number]) {
            fail_at(m, row.line, 1,
                    "row " + quoted(row.cells[0].text) + " where the first row names " + quoted(names[row_number]) +
                        ": a crosstab's rows and columns name the same categories in the same order");
        }
        for (std::size_t c = 1; c < width; ++c) table[row_number * named + c - 1] = count_in(labels, m, row, c);
        ++row_number;
        last_line = row.line;
    }
    if (row_number < named) {
        fail_at(m, last_line, 0,
                counted(static_cast<std::int64_t>(row_number), "row") + " where the first row names " +
                    std::to_string(named) + " categories");
    }
    // A last row and column of totals (named, say, Total).
    if (named >= 3 && !options.categories) check_totals(m, counts, names[named - 1]);

    // The subjects, their ratings and the largest cell.
    table_size size;
    size.categories = static_cast<std::int64_t>(labels.labels.size());
    __int128 subjects = 0;
    for (const std::int64_t x : table) {
        subjects += x;
        size.largest_count = std::max(size.largest_count, x);
    }
    if (subjects > max_cell_value) fail_table(m, "has more than 2^53 subjects");
    size.subjects = static_cast<std::int64_t>(subjects);
    size.most_ratings = 2;
    r.ratings = 2 * size.subjects;
    const std::string reason = end_of_reading(m, options, size);
    const std::vector<std::uint16_t> category = order_categories(labels);
    if (!reason.empty()) {
        row_gatherer gathered;
        rater_gatherer by_rater;
        gather_crosstab(counts, gathered, by_rater);
        // The rows' rater and the columns' rater.
        r.raters = {"Rater 1", "Rater 2"};
        r.rater_names = true;
        finish_direct(r, std::move(gathered), category, labels, reason, &by_rater);
        return r;
    }
    // The contingency form.
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    finish_contingency(r, counts, category);
    r.subjects.resize(static_cast<std::size_t>(size.subjects));
    return r;
}
