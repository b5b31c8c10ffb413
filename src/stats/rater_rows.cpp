// SPDX-License-Identifier: Apache-2.0
#include "stats/rater_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Sorts a row's cells by rater: insertion for the few cells of a typical
// row, std::sort beyond.
void sort_by_rater(std::span<rater_cell> cells) {
    const auto by_rater = [](const rater_cell& a, const rater_cell& b) { return a.rater < b.rater; };
    // Rows of codes come in the raters' order already.
    if (std::is_sorted(cells.begin(), cells.end(), by_rater)) return;
    if (cells.size() > 16) {
        std::sort(cells.begin(), cells.end(), by_rater);
        return;
    }
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const rater_cell cell = cells[i];
        std::size_t at = i;
        for (; at > 0 && cells[at - 1].rater > cell.rater; --at) cells[at] = cells[at - 1];
        cells[at] = cell;
    }
}

// A hash of a row's cells sorted by rater: FNV-1a over its raters and
// categories, then its bits mixed so that the low ones serve as a slot.
std::uint64_t cells_hash(std::span<const rater_cell> cells) {
    constexpr std::uint64_t prime = 1099511628211u;
    std::uint64_t h = 14695981039346656037u;
    for (const rater_cell& cell : cells) {
        h = (h ^ static_cast<std::uint32_t>(cell.rater)) * prime;
        h = (h ^ static_cast<std::uint32_t>(cell.category)) * prime;
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

bool same_cells(std::span<const rater_cell> a, std::span<const rater_cell> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].rater != b[c].rater || a[c].category != b[c].category) return false;
    }
    return true;
}

std::span<rater_cell> gathered_cells(rater_gatherer& g, const rater_gatherer::entry& e) {
    return std::span<rater_cell>(g.cells).subspan(e.first_cell, e.end_cell - e.first_cell);
}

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
    if (cells.empty()) return;
    sort_by_rater(cells);
    const std::uint64_t hash = cells_hash(cells);
    if (g.slots.empty()) g.slots.assign(16, 0);
    std::size_t mask = g.slots.size() - 1;
    std::size_t slot = hash & mask;
    while (g.slots[slot] != 0) {
        rater_gatherer::entry& e = g.rows[g.slots[slot] - 1];
        if (e.hash == hash && same_cells(gathered_cells(g, e), cells)) {
            e.times += times;
            return;
        }
        slot = (slot + 1) & mask;
    }
    rater_gatherer::entry& e = g.rows.emplace_back();
    e.first_cell = g.cells.size();
    append(g.cells, cells);
    e.end_cell = g.cells.size();
    e.times = times;
    e.hash = hash;
    g.slots[slot] = static_cast<std::uint32_t>(g.rows.size());
    if (2 * g.rows.size() > g.slots.size()) {
        // Twice the slots, the rows placed again by their hashes.
        std::vector<std::uint32_t> larger(2 * g.slots.size(), 0);
        mask = larger.size() - 1;
        for (std::size_t r = 0; r < g.rows.size(); ++r) {
            std::size_t place = g.rows[r].hash & mask;
            while (larger[place] != 0) place = (place + 1) & mask;
            larger[place] = static_cast<std::uint32_t>(r + 1);
        }
        g.slots = std::move(larger);
    }
}

rater_rows fold_rater_rows(rater_gatherer&& g, int n_raters, int n_categories,
                           std::span<const std::int32_t> rater_of, std::span<const std::int32_t> category_of) {
    std::vector<std::uint32_t>().swap(g.slots);
    // The final numbers first: a row sorted by its gathering raters may
    // need sorting again under the final ones.
    for (const rater_gatherer::entry& e : g.rows) {
        const std::span<rater_cell> cells = gathered_cells(g, e);
        if (rater_of.empty() && category_of.empty()) break;
        for (rater_cell& cell : cells) {
            if (!rater_of.empty()) cell.rater = rater_of[static_cast<std::size_t>(cell.rater)];
            if (!category_of.empty()) cell.category = category_of[static_cast<std::size_t>(cell.category)];
        }
        if (!rater_of.empty()) sort_by_rater(cells);
    }
    std::vector<std::uint32_t> order(g.rows.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = static_cast<std::uint32_t>(r);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const rater_gatherer::entry& x = g.rows[a];
        const rater_gatherer::entry& y = g.rows[b];
        const std::size_t x_cells = x.end_cell - x.first_cell;
        const std::size_t y_cells = y.end_cell - y.first_cell;
        if (x_cells != y_cells) return x_cells < y_cells;
        return comes_before(gathered_cells(g, x), gathered_cells(g, y));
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
        append(f.cells, gathered_cells(g, e));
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
