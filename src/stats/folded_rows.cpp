// SPDX-License-Identifier: Apache-2.0
#include "stats/folded_rows.h"

#include <algorithm>
#include <cstddef>

namespace {

// The canonical order: fewer ratings first, then the counts compared
// category by category.
bool comes_before(const folded_row& a, const folded_row& b) {
    if (a.ratings != b.ratings) return a.ratings < b.ratings;
    return a.counts < b.counts;
}

// Sorts the distinct rows and forms the totals.
folded_rows finish(std::vector<folded_row> all, int n_categories) {  // `all` distinct
    std::sort(all.begin(), all.end(), comes_before);
    folded_rows f;
    f.n_categories = n_categories;
    f.category_total.assign(static_cast<std::size_t>(n_categories), 0);
    f.rows = std::move(all);  // distinct already
    for (const folded_row& row : f.rows) {
        f.subjects += row.times;
        f.total += row.times * row.ratings;
        int used = 0;
        for (std::size_t j = 0; j < row.counts.size(); ++j) {
            if (row.counts[j] == 0) continue;
            f.category_total[j] += row.times * row.counts[j];
            ++used;
        }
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
