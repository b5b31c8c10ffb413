// SPDX-License-Identifier: Apache-2.0
// Distinct sparse rows gathered one at a time: each row a few cells of a
// key (a category, a rater) and a value (a count, a category), sorted by
// key, kept once with the number of subjects that have it, found through a
// hash table (base/hash_table.h), so that memory grows with the distinct
// rows only. The rows of counts (stats/folded_rows.h) and the rows of ratings by
// rater (stats/rater_rows.h) are both gathered so.
//
// A cell type `Cell` provides `cell_key(cell)` and `cell_value(cell)`,
// whole numbers of 0 or more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/hash_table.h"
#include "base/string_hash.h"

template <typename Cell>
struct sparse_rows {
    struct entry {
        std::size_t first_cell = 0;  // its cells: cells[first_cell] to cells[end_cell - 1]
        std::size_t end_cell = 0;
        std::int64_t times = 0;      // the subjects that have the row
        std::uint64_t hash = 0;
    };
    std::vector<entry> rows;
    std::vector<Cell> cells;
    std::vector<entry_slot> slots;  // a row's index + 1
};

// Sorts a row's cells by key: nothing to do for a row already in order,
// insertion for the few cells of a typical row, std::sort beyond.
template <typename Cell>
void sort_by_key(std::span<Cell> cells) {
    const auto by_key = [](const Cell& a, const Cell& b) { return cell_key(a) < cell_key(b); };
    if (std::is_sorted(cells.begin(), cells.end(), by_key)) return;
    if (cells.size() > 16) {
        std::sort(cells.begin(), cells.end(), by_key);
        return;
    }
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const Cell cell = cells[i];
        std::size_t at = i;
        for (; at > 0 && cell_key(cells[at - 1]) > cell_key(cell); --at) cells[at] = cells[at - 1];
        cells[at] = cell;
    }
}

// A hash of a row's cells sorted by key: FNV-1a over its keys and values,
// then its bits mixed so that the low ones serve as a slot.
template <typename Cell>
std::uint64_t sparse_row_hash(std::span<const Cell> cells) {
    std::uint64_t h = fnv1a_basis;
    for (const Cell& cell : cells) {
        h = fnv1a_step(h, static_cast<std::uint64_t>(cell_key(cell)));
        h = fnv1a_step(h, static_cast<std::uint64_t>(cell_value(cell)));
    }
    h ^= h >> 32;
    h *= 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

template <typename Cell>
bool same_sparse_row(std::span<const Cell> a, std::span<const Cell> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (cell_key(a[c]) != cell_key(b[c]) || cell_value(a[c]) != cell_value(b[c])) return false;
    }
    return true;
}

// The cells of entry `e` of `g`.
template <typename Cell>
std::span<Cell> cells_of_entry(sparse_rows<Cell>& g, const typename sparse_rows<Cell>::entry& e) {
    return std::span<Cell>(g.cells).subspan(e.first_cell, e.end_cell - e.first_cell);
}

// Adds `times` subjects whose row has the cells `cells` (each key at most
// once, in any order: the row is sorted by key in place); a row without
// cells is not added.
template <typename Cell>
void gather_sparse_row(sparse_rows<Cell>& g, std::span<Cell> cells, std::int64_t times) {
    if (cells.empty()) return;
    sort_by_key(cells);
    const std::uint64_t hash = sparse_row_hash(std::span<const Cell>(cells));
    if (g.slots.empty()) g.slots.assign(16, entry_slot{});
    typename sparse_rows<Cell>::entry* same = nullptr;  // the row met before, when it was
    entry_slot& slot = probe(g.slots, hash, [&](entry_slot s) {
        typename sparse_rows<Cell>::entry& e = g.rows[s.entry - 1];
        if (e.hash != hash || !same_sparse_row(std::span<const Cell>(cells_of_entry(g, e)), std::span<const Cell>(cells))) {
            return false;
        }
        same = &e;
        return true;
    });
    if (same != nullptr) {
        same->times += times;
        return;
    }
    typename sparse_rows<Cell>::entry& e = g.rows.emplace_back();
    e.first_cell = g.cells.size();
    g.cells.insert(g.cells.end(), cells.begin(), cells.end());
    e.end_cell = g.cells.size();
    e.times = times;
    e.hash = hash;
    slot.entry = static_cast<std::uint32_t>(g.rows.size());
    if (2 * g.rows.size() > g.slots.size()) {
        // Twice the slots, the rows placed again by their hashes.
        grow_entry_table(g.slots, g.rows.size(), [&g](std::size_t r) { return g.rows[r].hash; });
    }
}
