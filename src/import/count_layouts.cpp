// SPDX-License-Identifier: Apache-2.0
#include "import/count_layouts.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using namespace table_reading;

namespace {

// The largest count or weight a cell may hold: 2^53, so that every sum
// of them stays exact in the statistics.
constexpr std::int64_t max_cell_value = std::int64_t{1} << 53;

// A cell's whole number of 0 or more (digits only), false when it is none
// or above max_cell_value.
bool read_whole(std::string_view text, std::int64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max_cell_value;
}

// Whether a cell holds no count: empty, or a missing marker.
bool holds_no_count(label_set& labels, std::string_view text) {
    if (text.empty()) return true;
    const std::int32_t* n = find_text(labels.index, text);
    return n != nullptr && *n == missing_value;
}

// The count of a cell (0 for none), or the run ends naming it.
std::int64_t count_in(label_set& labels, const message_start& m, const table_row& row, std::size_t c) {
    const std::string_view text = row.cells[c].text;
    if (holds_no_count(labels, text)) return 0;
    std::int64_t value = 0;
    if (!read_whole(text, value)) {
        fail_at(m, row.line, static_cast<std::int64_t>(c + 1),
                quoted(text) + " is not a count (a whole number from 0 to 2^53)");
    }
    return value;
}

// Enters the category that heads column `c` and gives its label number:
// one of --categories when they are given, else a new label.
std::int32_t category_column(label_set& labels, const message_start& m, std::int64_t line, std::size_t c,
                             std::string_view name) {
    const auto column = static_cast<std::int64_t>(c + 1);
    if (name.empty()) fail_at(m, line, column, "a column without a category name");
    const std::int32_t* found = find_text(labels.index, name);
    if (found != nullptr && *found == missing_value) {
        fail_at(m, line, column, quoted(name) + " is a missing marker, not a category: see --missing");
    }
    if (labels.fixed) {
        if (found == nullptr) fail_at(m, line, column, quoted(name) + " is not one of --categories");
        return *found;
    }
    if (found != nullptr) fail_at(m, line, column, "the category " + quoted(name) + " heads two columns");
    return look_up_label(labels, name, m, line, column);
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
    // A header of more than 25 categories gives its number at once.
    const std::size_t named = width - (id_column < width) - (weight_column < width);
    if (!options.direct && !options.categories && named > max_categories) fail_categories(m, named);
    // The category columns and the label number of each.
    std::vector<std::size_t> columns;
    std::vector<std::int32_t> label_of;
    std::vector<std::int32_t> column_of_label;  // per label number: its column's index in `columns`, -1 for none
    for (std::size_t c = 0; c < width; ++c) {
        if (c == id_column || c == weight_column) continue;
        const std::string name = header ? std::string(first.cells[c].text) : std::to_string(columns.size() + 1);
        label_of.push_back(category_column(labels, m, first.line, c, name));
        columns.push_back(c);
    }
    if (columns.empty()) fail_table(m, "has no column of counts");
    const std::size_t k = labels.labels.size();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (column_of_label.size() < k) column_of_label.resize(k, -1);
        column_of_label[static_cast<std::size_t>(label_of[i])] = static_cast<std::int32_t>(i);
    }

    bool direct = options.direct;
    row_gatherer gathered;
    table_size size;
    size.count_form = true;
    size.categories = static_cast<std::int64_t>(k);
    // While the table can fit a data file its rows are kept: the counts of
    // each label number, with the row's weight.
    struct kept_row {
        std::int64_t weight = 1;
        imported_subject subject;
    };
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
        std::vector<rated_cell> kept_cells;  // (`cells` holds the row in progress)
        for (std::size_t s = 0; s < kept.size(); ++s) {
            kept_cells.clear();
            for (std::size_t n = 0; n < k; ++n) {
                if (kept_counts[s * k + n] > 0) kept_cells.push_back({static_cast<std::int32_t>(n), kept_counts[s * k + n]});
            }
            gather_row(gathered, kept_cells, kept[s].weight);
        }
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
        std::int64_t weight = 1;
        if (weight_column < width) {
            const std::string_view text = row.cells[weight_column].text;
            if (!read_whole(text, weight) || weight == 0) {
                fail_at(m, row.line, static_cast<std::int64_t>(weight_column + 1),
                        quoted(text) + " is not a number of subjects for --weight (a whole number from 1 to 2^53)");
            }
        }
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
            for (std::int64_t w = 0; w < weight; ++w) {
                if (r.left_out.size() >= max_named_left_out) {
                    r.left_out_unnamed += weight - w;
                    break;
                }
                add_left_out(r, id, row.line);
            }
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

    // A totals row at the bottom: its counts are the sums of the rows above.
    // (--categories settles it.)
    if (rows_counted > 2 && !options.categories && last_weight == 1) {
        bool totals = true;
        for (std::size_t n = 0; n < k && totals; ++n) totals = sums[n] - last_counts[n] == last_counts[n];
        if (totals) {
            fail_at(m, last_line, 0,
                    "the last row's counts are the sums of the rows above: a totals row? Remove it, or name the "
                    "categories with --categories");
        }
    }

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
    for (std::size_t s = 0; s < kept.size(); ++s) {
        for (std::int64_t w = 0; w < kept[s].weight; ++w) {
            const std::size_t at = r.cells.size();
            r.cells.resize(at + k, 0);
            for (std::size_t n = 0; n < k; ++n) r.cells[at + category[n] - 1u] = kept_counts[s * k + n];
            r.subjects.push_back(kept[s].subject);
        }
    }
    if (size.most_ratings < 2) fail_table(m, "has no subject with 2 ratings, kappa needs them");
    r.header_raters = static_cast<int>(size.most_ratings);
    r.code_number.resize(max_code_form_raters + 1);
    std::iota(r.code_number.begin(), r.code_number.end(), std::uint16_t{0});
    return r;
}

imported_ratings import_crosstab(row_reader& rows, const import_options& options, const message_start& m) {
    imported_ratings r;
    r.layout = table_layout::crosstab;
    r.rater_count = 2;
    table_row first;
    rows.next(first);
    const std::size_t width = first.cells.size();
    if (width < 3) {
        fail_at(m, first.line, 0,
                plural(static_cast<std::int64_t>(width), "cell") +
                    " where a crosstab has a free cell and a column per category (2 or more)");
    }
    label_set labels = make_label_set(options);
    if (labels.labels.size() > labels.limit) fail_categories(m, labels.labels.size());
    const std::size_t named = width - 1;  // the categories the table names
    std::vector<std::string> names;
    std::vector<std::int32_t> label_of;
    for (std::size_t c = 1; c < width; ++c) {
        names.emplace_back(first.cells[c].text);
        label_of.push_back(category_column(labels, m, first.line, c, first.cells[c].text));
    }
    // The rows: one per category named, in the header's order.
    std::vector<std::int64_t> table(named * named, 0);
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
                plural(static_cast<std::int64_t>(row_number), "row") + " where the first row names " +
                    std::to_string(named) + " categories");
    }
    // A last row and column of totals (named, say, Total).
    if (named >= 3 && !options.categories) {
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
            fail_table(m, "has a last row and column that hold the sums of the others (" + quoted(names[t]) +
                              "): remove them, or name the categories with --categories");
        }
    }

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
        // The rows' rater and the columns' rater.
        r.raters = {"Rater 1", "Rater 2"};
        r.rater_names = true;
        finish_direct(r, std::move(gathered), category, labels, reason, &by_rater);
        return r;
    }
    // The contingency form: rows and columns in the order of the categories,
    // those the table does not name (of --categories) with 0.
    r.categories.assign(labels.labels.begin(), labels.labels.end());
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
    r.subjects.resize(static_cast<std::size_t>(size.subjects));
    return r;
}
