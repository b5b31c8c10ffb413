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

// Sorts and merges the rows (each with times 1) and forms the totals.
folded_rows finish(std::vector<folded_row> all, int n_categories) {
    std::sort(all.begin(), all.end(), comes_before);
    folded_rows f;
    f.n_categories = n_categories;
    f.category_total.assign(static_cast<std::size_t>(n_categories), 0);
    for (folded_row& row : all) {
        if (!f.rows.empty() && f.rows.back().counts == row.counts) {
            f.rows.back().times += row.times;
        } else {
            f.rows.push_back(std::move(row));
        }
    }
    for (const folded_row& row : f.rows) {
        f.subjects += row.times;
        f.total += row.times * row.ratings;
        int used = 0;
        for (std::size_t j = 0; j < row.counts.size(); ++j) {
            f.category_total[j] += row.times * row.counts[j];
            if (row.counts[j] > 0) ++used;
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
    row.counts.reserve(static_cast<std::size_t>(n_categories));
    for (int j = 0; j < n_categories; ++j) {
        const std::int32_t x = cells[static_cast<std::size_t>(j)];
        row.counts.push_back(x);
        row.ratings += x;
        row.squares += static_cast<std::int64_t>(x) * x;
    }
    row.times = 1;
    return row;
}

}  // namespace

folded_rows fold_rows(std::span<const std::span<std::int16_t>> rows, int n_categories) {
    std::vector<folded_row> all;
    all.reserve(rows.size());
    for (const std::span<std::int16_t>& cells : rows) all.push_back(make_row(cells, n_categories));
    return finish(std::move(all), n_categories);
}

folded_rows fold_rows(const std::vector<std::vector<std::int32_t>>& rows, int n_categories) {
    std::vector<folded_row> all;
    all.reserve(rows.size());
    for (const std::vector<std::int32_t>& cells : rows) all.push_back(make_row(cells, n_categories));
    return finish(std::move(all), n_categories);
}

double centred_squares(const folded_rows& f, const std::vector<double>& values, const std::vector<bool>& counted) {
    double weight = 0;
    double sum = 0;
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
        if (!counted[r]) continue;
        const double times = static_cast<double>(f.rows[r].times);
        weight += times;
        sum += times * values[r];
    }
    if (weight == 0) return 0;
    const double mean = sum / weight;
    double squares = 0;
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
        if (!counted[r]) continue;
        const double d = values[r] - mean;
        squares += static_cast<double>(f.rows[r].times) * d * d;
    }
    return squares;
}
