// SPDX-License-Identifier: Apache-2.0
#include "import/wide_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "import/data_file_forms.h"
#include "import/direct_reason.h"
#include "import/direct_rows.h"
#include "import/label_set.h"
#include "import/reading_signs.h"
#include "import/subject_ids.h"
#include "import/table_columns.h"
#include "import/table_limits.h"
#include "base/hash_table.h"
#include "base/string_hash.h"

using namespace table_import;

namespace {

// The distinct rows of codes of an identified panel (at most 25 raters),
// each with its number of subjects, found through a hash table
// (base/hash_table.h): a table whose rows repeat costs only its distinct
// rows.
struct code_rows {
    std::size_t width = 0;               // codes a row
    std::vector<std::uint16_t> codes;    // the distinct rows, one after the other
    std::vector<std::int64_t> times;     // the subjects of each
    std::vector<std::uint64_t> hashes;   // the hash of each
    std::vector<entry_slot> slots = std::vector<entry_slot>(1024);  // a row's index + 1
};

std::uint64_t code_row_hash(const std::uint16_t* row, std::size_t width) {
    std::uint64_t h = fnv1a_basis;
    std::size_t k = 0;
    for (; k + 4 <= width; k += 4) {
        std::uint64_t four = 0;
        std::memcpy(&four, row + k, sizeof four);
        h = fnv1a_step(h, four);
    }
    for (; k < width; ++k) h = fnv1a_step(h, row[k]);
    return h ^ (h >> 31);
}

// Adds one subject with the row `row` of `rows.width` codes.
void add_code_row(code_rows& rows, const std::uint16_t* row) {
    const std::size_t width = rows.width;
    const std::uint64_t hash = code_row_hash(row, width);
    entry_slot& slot = probe(rows.slots, hash, [&](entry_slot s) {
        const std::size_t r = s.entry - 1;
        return rows.hashes[r] == hash && std::memcmp(rows.codes.data() + r * width, row, width * sizeof *row) == 0;
    });
    if (!slot_is_free(slot)) {
        ++rows.times[slot.entry - 1];
        return;
    }
    rows.codes.insert(rows.codes.end(), row, row + width);
    rows.times.push_back(1);
    rows.hashes.push_back(hash);
    slot.entry = static_cast<std::uint32_t>(rows.times.size());
    if (2 * rows.times.size() > rows.slots.size()) {
        grow_entry_table(rows.slots, rows.times.size(), [&rows](std::size_t r) { return rows.hashes[r]; });
    }
}

// The distinct rows of codes as rows of counts (label number, count).
// (This and gather_rater_codes are kept out of import_wide, where their
// loops cost more instructions.)
[[gnu::noinline]] void gather_code_rows(code_rows&& rows, row_gatherer& gathered) {
    std::vector<rated_cell> cells(rows.width);
    for (std::size_t r = 0; r < rows.times.size(); ++r) {
        const std::size_t used = cells_of_codes(rows.codes.data() + r * rows.width, rows.width, cells.data());
        gather_row(gathered, std::span<rated_cell>(cells.data(), used), rows.times[r]);
    }
    rows = code_rows();
}

// The distinct rows of codes as rows of ratings by rater (rater, label number).
[[gnu::noinline]] void gather_rater_codes(const code_rows& rows, rater_gatherer& by_rater) {
    std::vector<rater_cell> cells;
    for (std::size_t r = 0; r < rows.times.size(); ++r) {
        cells.clear();
        const std::uint16_t* codes = rows.codes.data() + r * rows.width;
        for (std::size_t k = 0; k < rows.width; ++k) {
            if (codes[k] > 0) cells.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(codes[k]) - 1});
        }
        gather_rater_row(by_rater, cells, rows.times[r]);
    }
}

// The columns of a wide table: the identifier's (the width of the table
// when there is none) and the raters' as runs of neighbours [from, to),
// which a row is read a run at a time.
struct wide_columns {
    std::size_t id_column = 0;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
};

// The columns of the table whose first row is `first`, by --id and
// --rater-columns; sets the raters of `r` (their columns, and their names
// with a header) and whether the data file is in the count form.
wide_columns choose_wide_columns(const message_start& m, const table_row& first, bool header,
                                 const import_options& options, imported_ratings& r) {
    const std::size_t width = first.cells.size();
    std::size_t id_column = width;  // none
    if (options.id_column) {
        id_column = column_named(m, first, header, *options.id_column, "--id");
        r.subject_ids = true;
    }
    // The rater columns, in the table's order: those --rater-columns names,
    // or every column but the identifier's.
    std::vector<bool> is_rater(width, options.rater_columns ? false : true);
    if (id_column < width) is_rater[id_column] = false;
    if (options.rater_columns) {
        for (const std::string& name : *options.rater_columns) {
            const std::size_t c = column_named(m, first, header, name, "--rater-columns");
            if (c == id_column) fail_table(m, "has column " + quoted(name) + " both for --id and for --rater-columns");
            is_rater[c] = true;
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t c = 0; c < width; ++c) {
        if (!is_rater[c]) continue;
        r.rater_columns.push_back(static_cast<std::int64_t>(c + 1));
        if (header) r.raters.emplace_back(first.cells[c].text);
        if (!runs.empty() && runs.back().second == c) {
            ++runs.back().second;
        } else {
            runs.emplace_back(c, c + 1);
        }
    }
    r.rater_names = header;
    const std::size_t raters = r.rater_columns.size();
    if (raters < 2) {
        fail_table(m, "has " + counted(static_cast<std::int64_t>(raters), "rater column") + ", at least 2 are needed");
    }
    r.rater_count = raters;
    r.count_form = raters > max_code_form_raters;
    return {id_column, std::move(runs)};
}

// The signs of a doubtful reading (import/reading_signs.h) of the rater
// columns of `r`: the columns are judged unless --rater-columns named them.
wide_signs start_signs(const imported_ratings& r, const table_row& first, bool header, const import_options& options) {
    std::vector<std::size_t> sign_columns;
    std::vector<std::string> sign_names;
    for (std::int64_t c : r.rater_columns) {
        sign_columns.push_back(static_cast<std::size_t>(c - 1));
        sign_names.emplace_back(header ? first.cells[static_cast<std::size_t>(c - 1)].text : std::string_view());
    }
    return start_wide_signs(std::move(sign_columns), std::move(sign_names), !options.rater_columns);
}

// Ends the run when the first row, of names, looks like ratings: each of
// its rater cells (`first_cells`) is a label of the rows below or missing.
void check_first_row(const message_start& m, label_set& labels, const std::vector<std::string>& first_cells) {
    const std::vector<std::string_view> cells(first_cells.begin(), first_cells.end());
    // The header's cells are never looked up: a label known is one of the
    // rows below (or of --categories).
    const auto occurs_below = [&](std::string_view text) {
        const std::int32_t* n = find_text(labels.index, text);
        return n != nullptr && *n >= 0;
    };
    const auto is_missing = [&](std::string_view text) {
        const std::int32_t* n = find_text(labels.index, text);
        return text.empty() || (n != nullptr && *n == missing_value);
    };
    if (first_row_looks_like_ratings(cells, occurs_below, is_missing)) fail_table(m, first_row_doubt(cells));
}

// Ends the run when the last row looks like a row of totals: its ratings
// (`in_last`, per label number) are whole numbers that no other row uses
// (each label first met on the last row, `last_line`), in a table whose
// other labels are not all whole numbers, or are all smaller.
void check_totals_row(const message_start& m, const label_set& labels, const std::vector<bool>& in_last,
                      std::int64_t last_line) {
    bool other_text = false;           // another row holds a label that is no whole number
    std::string_view largest_other;    // the largest whole-number label of the other rows
    for (std::size_t n = 0; n < labels.labels.size(); ++n) {
        if (labels.first_line[n] == last_line) continue;
        if (!is_integer(labels.labels[n])) {
            other_text = true;
        } else if (largest_other.empty() || integer_before(largest_other, labels.labels[n])) {
            largest_other = labels.labels[n];
        }
    }
    bool totals = true;
    std::string shown;
    for (std::size_t n = 0; n < labels.labels.size() && totals; ++n) {
        if (!in_last[n]) continue;
        const std::string_view label = labels.labels[n];
        totals = is_integer(label) && labels.first_line[n] == last_line &&
                 (other_text || largest_other.empty() || integer_before(largest_other, label));
        shown += (shown.empty() ? "" : ", ") + std::string(label);
    }
    if (totals && !shown.empty()) {
        fail_at(m, last_line, 0,
                "the last row's ratings (" + shown +
                    ") are numbers no other row holds: a totals row? Remove it, or name the categories with --categories");
    }
}

// The count form's rows of `r` (the counts of each label number, 25 a row,
// in `counts`) in the order of the categories.
void finish_wide_counts(imported_ratings& r, const message_start& m, const std::vector<std::uint16_t>& counts,
                        const std::vector<std::uint16_t>& category, std::int64_t most_ratings) {
    finish_count_form(r, m, most_ratings);
    const std::size_t categories = r.categories.size();
    r.cells.assign(r.subjects.size() * categories, 0);
    for (std::size_t s = 0; s < r.subjects.size(); ++s) {
        for (std::size_t n = 0; n < categories; ++n) {
            r.cells[s * categories + category[n] - 1] = counts[s * max_categories + n];
        }
    }
}

// The rows kept for the data file (`codes`: the code form's codes, or the
// count form's counts of each label number, 25 a row) gathered for a
// direct analysis: the counts as rows, the codes as distinct rows of codes.
void gather_kept_rows(const std::vector<std::uint16_t>& codes, bool count_form, std::size_t raters,
                      row_gatherer& gathered, code_rows& distinct_codes) {
    std::vector<rated_cell> row_cells;
    const std::size_t row_size = count_form ? max_categories : raters;
    for (std::size_t s = 0; s * row_size < codes.size(); ++s) {
        const std::uint16_t* row = codes.data() + s * row_size;
        if (count_form) {
            row_cells.clear();
            for (std::size_t n = 0; n < max_categories; ++n) {
                if (row[n] > 0) row_cells.push_back({static_cast<std::int32_t>(n), row[n]});
            }
            gather_row(gathered, row_cells, 1);
        } else {
            add_code_row(distinct_codes, row);
        }
    }
}

// The label numbers of the last row with a rating: those of the sparse
// reading (`last_labels`), or the codes of the last row kept, or of the
// last row of codes gathered (`last_codes`).
std::vector<bool> labels_of_last_row(const label_set& labels, const std::vector<std::int32_t>& last_labels,
                                     bool count_form, bool direct, const std::vector<std::uint16_t>& codes,
                                     const std::array<std::uint16_t, max_code_form_raters>& last_codes,
                                     std::size_t raters) {
    std::vector<bool> in_last(labels.labels.size());
    for (const std::int32_t n : last_labels) in_last[static_cast<std::size_t>(n)] = true;
    if (!count_form) {
        const std::uint16_t* last = direct ? last_codes.data() : codes.data() + codes.size() - raters;
        for (std::size_t k = 0; k < raters; ++k) {
            if (last[k] > 0) in_last[last[k] - 1u] = true;
        }
    } else if (!direct) {
        const std::uint16_t* last = codes.data() + codes.size() - max_categories;
        for (std::size_t n = 0; n < max_categories; ++n) {
            if (last[n] > 0) in_last[n] = true;
        }
    }
    return in_last;
}

}  // namespace

imported_ratings import_wide(row_reader& rows, const import_options& options, const message_start& m) {
    imported_ratings r;
    r.layout = table_layout::wide;
    table_row first;
    rows.next(first);
    const std::size_t width = first.cells.size();
    const bool header = !options.no_header;
    const wide_columns columns = choose_wide_columns(m, first, header, options, r);
    const std::size_t id_column = columns.id_column;
    const std::vector<std::pair<std::size_t, std::size_t>>& runs = columns.runs;
    const std::size_t raters = r.rater_count;
    const bool count_form = r.count_form;

    label_set labels = make_label_set(options);
    if (labels.labels.size() > labels.limit) fail_categories(m, labels.labels.size());
    // While the table can fit a data file its rows are kept: the code form
    // keeps a code per rater (the label's number + 1, 0 for none), the
    // count form the counts of each label number, 25 a subject. From the
    // first row that breaks a limit (or from the start with --direct) the
    // rows are gathered as counts and dropped.
    // --per-rater needs every rating's rater, which the count form drops.
    bool direct = options.direct || (options.per_rater && count_form);
    row_gatherer gathered;
    rater_gatherer by_rater;  // the direct analysis's ratings by rater (count form: with --per-rater)
    std::vector<rater_cell> rater_row_cells;
    std::vector<std::uint16_t> codes;
    std::array<std::uint16_t, max_code_form_raters> row_codes{};  // the codes of the row in progress
    std::vector<std::int64_t> counts(max_categories);
    std::vector<rated_cell> row_cells(std::min<std::size_t>(raters, max_code_form_raters));
    std::vector<std::int32_t> touched;  // a direct count row's label numbers in the order met
    // Room for the most subjects that can be kept, and one more, whose row
    // breaks the limit: nothing is moved as the rows come in. (Memory that
    // a small table leaves unused is never touched.)
    if (!direct) {
        codes.reserve((max_subjects + 1) * (count_form ? max_categories : raters));
        r.subjects.reserve(max_subjects + 1);
    }
    table_size size;
    size.count_form = count_form;
    size.raters_known = true;
    // The label numbers of the last row with a rating, for the totals row's
    // sign (the code form keeps its codes instead).
    std::vector<std::int32_t> last_labels;
    std::array<std::uint16_t, max_code_form_raters> last_codes{};
    code_rows distinct_codes;
    distinct_codes.width = count_form ? 0 : raters;
    std::int64_t last_line = 0;
    wide_signs signs = start_signs(r, first, header, options);
    id_lines ids;  // with --id: each subject's line
    // The rows kept so far gathered, and the keeping ended.
    const auto go_direct = [&] {
        direct = true;
        gather_kept_rows(codes, count_form, raters, gathered, distinct_codes);
        codes = {};
        r.subjects = {};
        // The counts of a row start from 0 in the sparse reading.
        std::fill(counts.begin(), counts.end(), 0);
    };
    const auto take_row = [&](const table_row& row) {
        check_width(m, row, width, false, header);
        const table_cell* cells = row.cells.data();
        std::int64_t rated = 0;
        const row_place at{m, row.line};
        if (count_form && direct) {
            // Counts of any label number, kept sparse.
            std::int32_t rater = 0;
            rater_row_cells.clear();
            for (const auto& [from, to] : runs) {
                for (std::size_t c = from; c < to; ++c, ++rater) {
                    const std::int32_t n = label_number(labels, cells[c], at, c);
                    if (n < 0) continue;
                    if (options.per_rater) rater_row_cells.push_back({rater, n});
                    const auto u = static_cast<std::size_t>(n);
                    if (u >= counts.size()) counts.resize(std::max(u + 1, 2 * counts.size()));
                    if (counts[u]++ == 0) touched.push_back(n);
                    ++rated;
                }
            }
        } else if (count_form) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const auto& [from, to] : runs) read_counts(labels, cells, at, from, to, counts.data());
            rated = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
        } else {
            std::uint16_t* code = row_codes.data();
            for (const auto& [from, to] : runs) {
                rated += read_codes(labels, cells, at, from, to, code);
                code += to - from;
            }
        }
        if (!signs.settled) take_wide_row(signs, row, row_codes, count_form);
        const std::string_view id = id_column < width ? cells[id_column].text : std::string_view();
        if (r.subject_ids) {
            if (const std::int64_t before = enter_id(ids, id, row.line); before != 0) {
                fail_at(m, row.line, static_cast<std::int64_t>(id_column + 1),
                        "subject " + quoted(id) + " given twice, first on line " + std::to_string(before));
            }
        }
        r.ratings += rated;
        r.missing_cells += static_cast<std::int64_t>(raters) - rated;
        if (rated == 0) {
            add_left_out(r, id, row.line);
            return;
        }
        ++size.subjects;
        size.most_ratings = std::max(size.most_ratings, rated);
        size.categories = static_cast<std::int64_t>(labels.labels.size());
        last_line = row.line;
        // A row that breaks a limit is gathered whole, never kept (its counts
        // may not fit the data file's).
        if (!direct && past_limits(size)) {
            // (This row's counts, read whole, go on as the sparse reading's.)
            const std::vector<std::int64_t> row_counts = counts;
            go_direct();
            for (std::size_t n = 0; count_form && n < row_counts.size(); ++n) {
                if (row_counts[n] == 0) continue;
                counts[n] = row_counts[n];
                touched.push_back(static_cast<std::int32_t>(n));
            }
        }
        // (A table kept has its last row in `codes`.)
        if (!count_form && direct) {
            last_codes = row_codes;
            add_code_row(distinct_codes, row_codes.data());
            return;
        }
        last_labels.clear();
        if (count_form && direct) {
            row_cells.clear();
            for (const std::int32_t n : touched) {
                row_cells.push_back({n, counts[static_cast<std::size_t>(n)]});
                counts[static_cast<std::size_t>(n)] = 0;
                last_labels.push_back(n);
            }
            touched.clear();
            gather_row(gathered, row_cells, 1);
            if (options.per_rater) gather_rater_row(by_rater, rater_row_cells, 1);
            return;
        }
        if (!r.count_form) codes.insert(codes.end(), row_codes.begin(), row_codes.begin() + static_cast<std::ptrdiff_t>(raters));
        if (r.count_form) {
            for (const std::int64_t n : counts) codes.push_back(static_cast<std::uint16_t>(n));
        }
        r.subjects.push_back({std::string(id), row.line});
    };
    // The first row's rater cells, kept while the rows after it are read.
    std::vector<std::string> first_cells;
    if (header) {
        for (std::int64_t c : r.rater_columns) first_cells.emplace_back(first.cells[static_cast<std::size_t>(c - 1)].text);
    }
    if (!header) take_row(first);
    for (table_row row; rows.next(row);) take_row(row);

    // A first row of names that looks like ratings, unless --header says it is names.
    if (header && !options.header) check_first_row(m, labels, first_cells);
    if (const std::optional<reading_doubt> doubt = judge_wide_columns(signs)) fail_table(m, doubt->text);
    // A totals row at the bottom: its ratings are whole numbers that no
    // other row uses (each label first met on the last row), in a table
    // whose other labels are not all whole numbers, or are all smaller.
    // (--categories settles it: a total is then no category.)
    if (size.subjects > 0 && !options.categories) {
        const std::vector<bool> in_last =
            labels_of_last_row(labels, last_labels, count_form, direct, codes, last_codes, raters);
        check_totals_row(m, labels, in_last, last_line);
    }

    size.categories = static_cast<std::int64_t>(labels.labels.size());
    const std::string reason = end_of_reading(m, options, size);
    if (!reason.empty()) {
        if (!direct) go_direct();
        if (!count_form) {
            gather_rater_codes(distinct_codes, by_rater);
            gather_code_rows(std::move(distinct_codes), gathered);
        }
        finish_direct(r, std::move(gathered), order_categories(labels), labels, reason,
                      !count_form || options.per_rater ? &by_rater : nullptr);
        return r;
    }
    const std::vector<std::uint16_t> category = order_categories(labels);
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    if (!r.count_form) {
        finish_code_form(r, codes, raters, category);
        return r;
    }
    finish_wide_counts(r, m, codes, category, size.most_ratings);
    return r;
}
