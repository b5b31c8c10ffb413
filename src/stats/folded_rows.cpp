// SPDX-License-Identifier: Apache-2.0
#include "stats/folded_rows.h"

#include <algorithm>
#include <cstddef>

namespace {

// The canonical order: fewer ratings first, then the counts compared
// category by category. Compared on the cells that are not 0: where two
// rows first differ, either both have a cell of the same category (the
// smaller count comes first) or one has a cell where the other has 0 (the
// row with the 0 comes first).
bool comes_before(std::span<const rated_cell> a, std::int64_t a_ratings, std::span<const rated_cell> b,
                  std::int64_t b_ratings) {
    if (a_ratings != b_ratings) return a_ratings < b_ratings;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t c = 0; c < common; ++c) {
        if (a[c].category != b[c].category) return a[c].category > b[c].category;
        if (a[c].count != b[c].count) return a[c].count < b[c].count;
    }
    return a.size() < b.size();
}

// Sorts the distinct rows and forms the totals and the cells that are
// not 0.
folded_rows finish(std::vector<folded_row> all, int n_categories) {  // `all` distinct
    // The cells of the rows as found, then the rows' order sorted on them.
    std::vector<rated_cell> found;
    std::vector<std::size_t> found_first(all.size() + 1, 0);
    for (std::size_t r = 0; r < all.size(); ++r) {
        found_first[r] = found.size();
        const std::vector<std::int32_t>& counts = all[r].counts;
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (counts[j] != 0) found.push_back({static_cast<std::int32_t>(j), counts[j]});
        }
    }
    found_first[all.size()] = found.size();
    auto found_cells = [&](std::size_t r) {
        return std::span<const rated_cell>(found).subspan(found_first[r], found_first[r + 1] - found_first[r]);
    };
    std::vector<std::size_t> order(all.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return comes_before(found_cells(a), all[a].ratings, found_cells(b), all[b].ratings);
    });

    folded_rows f;
    f.n_categories = n_categories;
    f.category_total.assign(static_cast<std::size_t>(n_categories), 0);
    f.rows.reserve(all.size());
    f.cells.reserve(found.size());
    for (const std::size_t r : order) {
        folded_row& row = f.rows.emplace_back(std::move(all[r]));  // distinct already
        row.first_cell = f.cells.size();
        for (const rated_cell& cell : found_cells(r)) {
            f.cells.push_back(cell);
            f.category_total[static_cast<std::size_t>(cell.category)] += row.times * cell.count;
        }
        row.end_cell = f.cells.size();
        f.subjects += row.times;
        f.total += row.times * row.ratings;
        const std::size_t used = row.end_cell - row.first_cell;
        if (row.ratings >= 2) {
            f.paired_subjects += row.times;
            if (used > 1) f.paired_unanimous = false;
        } else if (row.ratings == 1) {
            f.single_subjects += row.times;
        }
    }
    return f;
}

template <class Row>
folded_row make_row(const Row& cells, int n_categories) {
    folded_row row;
    row.counts.assign(cells.begin(), cells.begin() + n_categories);
    for (const std::int32_t x : row.counts) {
        row.ratings += x;
        row.squares += static_cast<std::int64_t>(x) * x;
    }
    row.times = 1;
    return row;
}

// FNV-1a over the counts of a row.
template <class Row>
std::uint32_t row_hash(const Row& cells, int n_categories) {
    std::uint32_t h = 2166136261u;
    for (int j = 0; j < n_categories; ++j) {
        h = (h ^ static_cast<std::uint32_t>(cells[static_cast<std::size_t>(j)])) * 16777619u;
    }
    return h;
}

template <class Row>
bool same_counts(const Row& cells, const folded_row& row) {
    for (std::size_t j = 0; j < row.counts.size(); ++j) {
        if (cells[j] != row.counts[j]) return false;
    }
    return true;
}

// The distinct rows of `rows` with their numbers of subjects, found with an
// open-addressing table at most half full (each slot holds a distinct
// row's index plus 1, 0 when free), then put in the canonical order.
template <class Rows>
folded_rows fold_any(const Rows& rows, int n_categories) {
    std::size_t slots = 16;
    while (slots < 2 * rows.size()) slots *= 2;
    std::vector<std::uint32_t> table(slots, 0);
    std::vector<folded_row> distinct;
    for (const auto& cells : rows) {
        std::size_t slot = row_hash(cells, n_categories) & (slots - 1);
        while (table[slot] != 0 && !same_counts(cells, distinct[table[slot] - 1])) slot = (slot + 1) & (slots - 1);
        if (table[slot] != 0) {
            distinct[table[slot] - 1].times += 1;
            continue;
        }
        distinct.push_back(make_row(cells, n_categories));
        table[slot] = static_cast<std::uint32_t>(distinct.size());
    }
    return finish(std::move(distinct), n_categories);
}

}  // namespace

folded_rows fold_rows(std::span<const std::span<std::int16_t>> rows, int n_categories) {
    return fold_any(rows, n_categories);
}

folded_rows fold_rows(const std::vector<std::vector<std::int32_t>>& rows, int n_categories) {
    return fold_any(rows, n_categories);
}

double centred_squares(const std::vector<double>& weights, const std::vector<double>& values) {
    double weight = 0;
    double sum = 0;
    for (std::size_t r = 0; r < values.size(); ++r) {
        weight += weights[r];
        sum += weights[r] * values[r];
    }
    if (weight == 0) return 0;
    const double mean = sum / weight;
    double squares = 0;
    for (std::size_t r = 0; r < values.size(); ++r) {
        const double d = values[r] - mean;
        squares += weights[r] * d * d;
    }
    return squares;
}

std::vector<double> row_weights(const folded_rows& f) {
    std::vector<double> weights;
    weights.reserve(f.rows.size());
    for (const folded_row& row : f.rows) weights.push_back(static_cast<double>(row.times));
    return weights;
}
