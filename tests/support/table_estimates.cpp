// SPDX-License-Identifier: Apache-2.0
#include "support/table_estimates.h"

#include <algorithm>
#include <cstddef>

#include "stats/bootstrap.h"
#include "stats/agreement_intervals.h"
#include "stats/other_coefficients.h"
#include "stats/interval_record.h"
#include "stats/point_estimates.h"

// Computes a table's estimates through the interval functions and rebuilds tables with other row
// multiplicities, as reference values for tests. A table without rows never reaches
// table_intervals: it yields one empty entry per category plus estimates_after_categories more,
// with a negative category count taken as 0. Both with_times overloads return new tables of the
// type they were given, so their results can be passed on to table_estimates as counts and raters.
std::vector<std::optional<double>> table_estimates(const folded_rows& counts, const rater_rows* raters,
                                                   double level) {
    const std::size_t k = static_cast<std::size_t>(std::max(counts.n_categories, 0));
    if (counts.rows.empty()) return std::vector<std::optional<double>>(k + estimates_after_categories);
    // A category nobody used is undefined here, whatever value it shows.
    return recorded_estimates(table_intervals(counts, raters, level));
}

// Totals are summed afresh from the kept rows rather than adjusted from those of `base`. With
// times 2, 0, 1 and four ratings in each row, two rows remain, subjects is 3 and total is 12. Rows
// beyond the end of `times` are dropped too.
folded_rows with_times(const folded_rows& base, std::span<const std::int64_t> times) {
    folded_rows f;
    f.n_categories = base.n_categories;
    f.category_total.assign(static_cast<std::size_t>(std::max(base.n_categories, 0)), 0);
    f.rows.reserve(base.rows.size());
    f.cells.reserve(base.cells.size());
    for (std::size_t r = 0; r < base.rows.size() && r < times.size(); ++r) {
        if (times[r] <= 0) continue;
        const folded_row& source = base.rows[r];
        const std::span<const rated_cell> cells = cells_of(base, source);
        // The copy brings along the row's ratings; its multiplicity and cell range are replaced,
        // because dropped rows shift the positions in f.cells.
        folded_row& row = f.rows.emplace_back(source);
        row.times = times[r];
        row.first_cell = f.cells.size();
        for (const rated_cell& cell : cells) {
            f.cells.push_back(cell);
            f.category_total[static_cast<std::size_t>(cell.category)] += row.times * cell.count;
        }
        row.end_cell = f.cells.size();
        f.subjects += row.times;
        f.total += row.times * row.ratings;
        // A row without ratings counts in subjects only. More than one cell means more than one
        // category was used, and a single such row clears the unanimous flag for the whole table.
        if (row.ratings >= 2) {
            f.paired_subjects += row.times;
            if (cells.size() > 1) f.paired_unanimous = false;
        } else if (row.ratings == 1) {
            f.single_subjects += row.times;
        }
    }
    return f;
}

// Drops the same rows as the overload above when given the same `times`, which keeps the two
// tables matched row by row.
rater_rows with_times(const rater_rows& base, std::span<const std::int64_t> times) {
    rater_rows f;
    f.n_raters = base.n_raters;
    f.n_categories = base.n_categories;
    f.rows.reserve(base.rows.size());
    f.cells.reserve(base.cells.size());
    for (std::size_t r = 0; r < base.rows.size() && r < times.size(); ++r) {
        if (times[r] <= 0) continue;
        const std::span<const rater_cell> cells = cells_of(base, base.rows[r]);
        rater_row& row = f.rows.emplace_back();
        row.first_cell = f.cells.size();
        f.cells.insert(f.cells.end(), cells.begin(), cells.end());
        row.end_cell = f.cells.size();
        row.times = times[r];
        f.subjects += row.times;
    }
    return f;
}

// Both calls fill the same record in turn; only the first uses the classic statistics and the
// level.
agreement_intervals compute_agreement_intervals(const folded_rows& rows, const kappa_results& classic,
                                                double level) {
    agreement_intervals out;
    kappa_intervals(rows, classic, level, out);
    other_coefficients(rows, out);
    return out;
}
