// SPDX-License-Identifier: Apache-2.0
#include "import/counts_layout.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "import/count_cells.h"
#include "import/data_file_forms.h"
#include "import/direct_reason.h"
#include "import/direct_rows.h"
#include "import/label_set.h"
#include "import/subject_ids.h"
#include "import/table_columns.h"
#include "import/table_limits.h"

using namespace table_import;

namespace {

// The columns of counts of a table and the label number of the category
// that heads each.
struct count_columns {
    std::vector<std::size_t> columns;
    std::vector<std::int32_t> label_of;
};

// The columns of counts of the table whose first row is `first`: all but
// the identifier's and the weight's (the width of the table for none),
// each one's category entered in `labels`.
count_columns choose_count_columns(const message_start& m, const table_row& first, bool header,
                                   const import_options& options, label_set& labels, std::size_t id_column,
                                   std::size_t weight_column) {
    const std::size_t width = first.cells.size();
    // A header of more than 25 categories gives its number at once.
    const std::size_t named = width - (id_column < width) - (weight_column < width);
    if (!options.direct && !options.categories && named > max_categories) fail_categories(m, named);
    // The category columns and the label number of each.
    std::vector<std::size_t> columns;
    std::vector<std::int32_t> label_of;
    for (std::size_t c = 0; c < width; ++c) {
        if (c == id_column || c == weight_column) continue;
        const std::string name = header ? std::string(first.cells[c].text) : std::to_string(columns.size() + 1);
        label_of.push_back(category_column(labels, m, first.line, c, name));
        columns.push_back(c);
    }
    if (columns.empty()) fail_table(m, "has no column of counts");
    return {std::move(columns), std::move(label_of)};
}

// Ends the run when the last row (of `last_line`, weight 1) looks like a
// row of totals: its counts are the sums (`sums`, all rows' counts) of the
// rows above.
void check_totals_row(const message_start& m, const std::vector<__int128>& sums,
                      const std::vector<std::int64_t>& last_counts, std::int64_t last_line) {
    bool totals = true;
    for (std::size_t n = 0; n < sums.size() && totals; ++n) totals = sums[n] - last_counts[n] == last_counts[n];
    if (totals) {
        fail_at(m, last_line, 0,
                "the last row's counts are the sums of the rows above: a totals row? Remove it, or name the "
                "categories with --categories");
    }
}

// A row kept for the data file: its weight and its subject (its counts
// are kept apart).
struct kept_row {
    std::int64_t weight = 1;
    imported_subject subject;
};

// The number of subjects that `row` stands for: its cell of --weight
// (`weight_column`, the width of the table for none), or 1.
std::int64_t row_weight(const message_start& m, const table_row& row, std::size_t weight_column) {
    std::int64_t weight = 1;
    if (weight_column < row.cells.size()) {
        const std::string_view text = row.cells[weight_column].text;
        if (!read_whole(text, weight) || weight == 0) {
            fail_at(m, row.line, static_cast<std::int64_t>(weight_column + 1),
                    quoted(text) + " is not a number of subjects for --weight (a whole number from 1 to 2^53)");
        }
    }
    return weight;
}

// Enters `weight` subjects without a rating, of identifier `id` on `line`.
void add_left_out_times(imported_ratings& r, std::string_view id, std::int64_t line, std::int64_t weight) {
    for (std::int64_t w = 0; w < weight; ++w) {
        if (r.left_out.size() >= max_named_left_out) {
            r.left_out_unnamed += weight - w;
            break;
        }
        add_left_out(r, id, line);
    }
}

// The rows kept (`k` counts a row in `kept_counts`, by label number)
// gathered for a direct analysis with their weights.
void gather_kept_rows(const std::vector<kept_row>& kept, const std::vector<std::uint16_t>& kept_counts, std::size_t k,
                      row_gatherer& gathered) {
    std::vector<rated_cell> kept_cells;
    for (std::size_t s = 0; s < kept.size(); ++s) {
        kept_cells.clear();
        for (std::size_t n = 0; n < k; ++n) {
            if (kept_counts[s * k + n] > 0) kept_cells.push_back({static_cast<std::int32_t>(n), kept_counts[s * k + n]});
        }
        gather_row(gathered, kept_cells, kept[s].weight);
    }
}

// The count form's rows of `r`: each row kept repeated its weight times,
// the counts in the order of the categories (`category`).
void finish_weighted_rows(imported_ratings& r, const std::vector<kept_row>& kept,
                          const std::vector<std::uint16_t>& kept_counts, const std::vector<std::uint16_t>& category) {
    const std::size_t k = category.size();
    for (std::size_t s = 0; s < kept.size(); ++s) {
        for (std::int64_t w = 0; w < kept[s].weight; ++w) {
            const std::size_t at = r.cells.size();
            r.cells.resize(at + k, 0);
            for (std::size_t n = 0; n < k; ++n) r.cells[at + category[n] - 1u] = kept_counts[s * k + n];
            r.subjects.push_back(kept[s].subject);
        }
    }
}

}  // namespace

imported_ratings import_counts(row_reader& rows, const import_options& options, const message_start& m) {
    imported_ratings r;
    r.layout = table_layout::counts;
    r.raters_known = false;
    r.count_form = true;
    table_row first;
    rows.next(first);
    const std::size_t width = first.cells.size();
    const bool header = !options.no_header;
    std::size_t id_column = width;      // none
    std::size_t weight_column = width;  // none
    if (options.id_column) {
        id_column = column_named(m, first, header, *options.id_column, "--id");
        r.subject_ids = true;
    }
    if (options.weight_column) {
        weight_column = column_named(m, first, header, *options.weight_column, "--weight");
        if (weight_column == id_column) {
            fail_table(m, "has column " + quoted(*options.weight_column) + " both for --id and for --weight");
        }
    }
    label_set labels = make_label_set(options);
    if (labels.labels.size() > labels.limit) fail_categories(m, labels.labels.size());
    const count_columns chosen = choose_count_columns(m, first, header, options, labels, id_column, weight_column);
    const std::vector<std::size_t>& columns = chosen.columns;
    const std::vector<std::int32_t>& label_of = chosen.label_of;
    const std::size_t k = labels.labels.size();

    bool direct = options.direct;
    row_gatherer gathered;
    table_size size;
    size.count_form = true;
    size.categories = static_cast<std::int64_t>(k);
    // While the table can fit a data file its rows are kept: the counts of
    // each label number, with the row's weight.
    std::vector<std::uint16_t> kept_counts;
    std::vector<kept_row> kept;
    std::vector<rated_cell> cells;
    std::vector<std::int64_t> row_counts(k);
    // The weighted sums of every row and the last row with a count, for the
    // sign of a totals row.
    std::vector<__int128> sums(k);
    std::vector<std::int64_t> last_counts(k);
    std::int64_t last_weight = 0;
    std::int64_t last_line = 0;
    std::int64_t rows_counted = 0;
    std::int64_t table_subjects = 0;  // with those left out
    id_lines ids;
    const auto go_direct = [&] {
        direct = true;
        gather_kept_rows(kept, kept_counts, k, gathered);
        kept = {};
        kept_counts = {};
    };
    const auto take_row = [&](const table_row& row) {
        check_width(m, row, width, false, header);
        const std::string_view id = id_column < width ? row.cells[id_column].text : std::string_view();
        if (r.subject_ids) {
            if (const std::int64_t before = enter_id(ids, id, row.line); before != 0) {
                fail_at(m, row.line, static_cast<std::int64_t>(id_column + 1),
                        "subject " + quoted(id) + " given twice, first on line " + std::to_string(before));
            }
        }
        const std::int64_t weight = row_weight(m, row, weight_column);
        std::int64_t rated = 0;
        cells.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::int64_t x = count_in(labels, m, row, columns[i]);
            row_counts[static_cast<std::size_t>(label_of[i])] = x;
            if (x == 0) continue;
            if (rated > max_cell_value - x) {
                fail_at(m, row.line, 0, "a subject with more than 2^53 ratings");
            }
            rated += x;
            size.largest_count = std::max(size.largest_count, x);
            cells.push_back({label_of[i], x});
        }
        // Every sum of the statistics stays exact: at most 2^53 ratings.
        if (rated > 0 && weight > (max_cell_value - r.ratings) / rated) {
            fail_at(m, row.line, 0, "more than 2^53 ratings");
        }
        r.ratings += rated * weight;
        // The subjects of the table, those left out too, are at most 2^53,
        // so that every count of them is exact.
        if (table_subjects > max_cell_value - weight) fail_at(m, row.line, 0, "more than 2^53 subjects");
        table_subjects += weight;
        if (rated == 0) {
            add_left_out_times(r, id, row.line, weight);
            return;
        }
        size.subjects += weight;
        size.most_ratings = std::max(size.most_ratings, rated);
        ++rows_counted;
        for (std::size_t n = 0; n < k; ++n) {
            sums[n] += static_cast<__int128>(row_counts[n]) * weight;
            last_counts[n] = row_counts[n];
        }
        last_weight = weight;
        last_line = row.line;
        // A row that breaks a limit is gathered whole, never kept (its
        // counts may not fit the data file's).
        if (!direct && past_limits(size)) go_direct();
        if (direct) {
            gather_row(gathered, cells, weight);
            return;
        }
        for (std::size_t n = 0; n < k; ++n) kept_counts.push_back(static_cast<std::uint16_t>(row_counts[n]));
        kept.push_back({weight, {std::string(id), row.line}});
    };
    if (!header) take_row(first);
    for (table_row row; rows.next(row);) take_row(row);

    // A totals row at the bottom (--categories settles it).
    if (rows_counted > 2 && !options.categories && last_weight == 1) check_totals_row(m, sums, last_counts, last_line);

    const std::string reason = end_of_reading(m, options, size);
    if (!reason.empty()) {
        if (!direct) go_direct();
        finish_direct(r, std::move(gathered), order_categories(labels), labels, reason);
        return r;
    }
    // The count form, each row repeated its weight times, the counts in the
    // order of the categories.
    const std::vector<std::uint16_t> category = order_categories(labels);
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    finish_weighted_rows(r, kept, kept_counts, category);
    finish_count_form(r, m, size.most_ratings);
    return r;
}
