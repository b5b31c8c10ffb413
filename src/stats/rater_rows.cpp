// SPDX-License-Identifier: Apache-2.0
#include "stats/rater_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The canonical order between two rows of the same number of cells: their
// (rater, category) pairs compared in turn, rater first.
bool comes_before(std::span<const rater_cell> a, std::span<const rater_cell> b) {
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].rater != b[c].rater) return a[c].rater < b[c].rater;
        if (a[c].category != b[c].category) return a[c].category < b[c].category;
    }
    return false;
}

// Appends `cells` to `to`.
void append(std::vector<rater_cell>& to, std::span<const rater_cell> cells) {
    to.insert(to.end(), cells.begin(), cells.end());
}

}  // namespace

void gather_rater_row(rater_gatherer& g, std::span<rater_cell> cells, std::int64_t times) {
    gather_sparse_row(g, cells, times);
}

rater_rows fold_rater_rows(rater_gatherer&& g, int n_raters, int n_categories,
                           std::span<const std::int32_t> rater_of, std::span<const std::int32_t> category_of) {
    std::vector<entry_slot>().swap(g.slots);
    // The final numbers first: a row sorted by its gathering raters may
    // need sorting again under the final ones.
    for (const rater_gatherer::entry& e : g.rows) {
        const std::span<rater_cell> cells = cells_of_entry(g, e);
        if (rater_of.empty() && category_of.empty()) break;
        for (rater_cell& cell : cells) {
            if (!rater_of.empty()) cell.rater = rater_of[static_cast<std::size_t>(cell.rater)];
            if (!category_of.empty()) cell.category = category_of[static_cast<std::size_t>(cell.category)];
        }
        if (!rater_of.empty()) sort_by_key(cells);
    }
    std::vector<std::uint32_t> order(g.rows.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<std::uint32_t>(r);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const rater_gatherer::entry& x = g.rows[a];
        const rater_gatherer::entry& y = g.rows[b];
        const std::size_t x_cells = x.end_cell - x.first_cell;
        const std::size_t y_cells = y.end_cell - y.first_cell;
        if (x_cells != y_cells) return x_cells < y_cells;
        return comes_before(cells_of_entry(g, x), cells_of_entry(g, y));
    });

    rater_rows f;
    f.n_raters = n_raters;
    f.n_categories = n_categories;
    f.rows.reserve(g.rows.size());
    f.cells.reserve(g.cells.size());
    for (const std::uint32_t r : order) {
        const rater_gatherer::entry& e = g.rows[r];
        rater_row& row = f.rows.emplace_back();
        row.first_cell = f.cells.size();
        append(f.cells, cells_of_entry(g, e));
        row.end_cell = f.cells.size();
        row.times = e.times;
        f.subjects += e.times;
    }
    std::vector<rater_gatherer::entry>().swap(g.rows);
    std::vector<rater_cell>().swap(g.cells);
    return f;
}

rater_rows rater_rows_of_codes(std::span<const std::int16_t> codes, std::span<const std::int64_t> times,
                               int n_raters, int n_categories) {
    const std::size_t r = static_cast<std::size_t>(std::max(n_raters, 0));
    rater_gatherer g;
    g.cells.reserve(codes.size());
    g.rows.reserve(times.size());
    std::vector<rater_cell> cells;
    cells.reserve(r);
    for (std::size_t i = 0; i < times.size() && (i + 1) * r <= codes.size(); ++i) {
        if (times[i] <= 0) continue;
        cells.clear();
        for (std::size_t rater = 0; rater < r; ++rater) {
            const std::int16_t code = codes[i * r + rater];
            if (code == 0) continue;
            cells.push_back({static_cast<std::int32_t>(rater), static_cast<std::int32_t>(code - 1)});
        }
        gather_rater_row(g, cells, times[i]);
    }
    return fold_rater_rows(std::move(g), n_raters, n_categories);
}
