// SPDX-License-Identifier: Apache-2.0
#include "stats/subject_cells.h"

#include <cstring>
#include <span>

#include "run/run_context.h"

namespace {

// FNV-1a over the bytes of a row of counts.
std::uint32_t row_hash(std::span<const std::int16_t> row) {
    std::uint32_t h = 2166136261u;
    for (std::int16_t x : row) {
        h = (h ^ static_cast<std::uint16_t>(x)) * 16777619u;
    }
    return h;
}

}  // namespace

subject_cells read_subject_cells(const run_context& ctx) {
    subject_cells s;
    const int k = ctx.n_categories;
    const std::size_t width = static_cast<std::size_t>(k);
    const std::size_t subjects = ctx.counts.rows.size();
    s.n_categories = k;
    s.subjects = static_cast<double>(subjects);

    // An open-addressing table of the distinct rows, at most half full;
    // each slot holds the subject that first had the row, plus 1 (0: free).
    std::size_t slots = 16;
    while (slots < 2 * subjects) slots *= 2;
    std::vector<std::uint32_t> table(slots, 0);
    std::vector<std::uint32_t> row_of_slot(slots, 0);

    std::vector<std::int64_t> totals(width, 0);
    std::int64_t all = 0;
    for (std::size_t i = 0; i < subjects; ++i) {
        const std::span<const std::int16_t> row = ctx.counts.rows[i];
        std::size_t slot = row_hash(row) & (slots - 1);
        bool seen = false;
        while (table[slot] != 0) {
            const std::span<const std::int16_t> other = ctx.counts.rows[table[slot] - 1];
            if (std::memcmp(row.data(), other.data(), width * sizeof(std::int16_t)) == 0) {
                seen = true;
                break;
            }
            slot = (slot + 1) & (slots - 1);
        }
        if (seen) {
            s.times[row_of_slot[slot]] += 1;
            continue;
        }
        table[slot] = static_cast<std::uint32_t>(i + 1);
        row_of_slot[slot] = static_cast<std::uint32_t>(s.times.size());
        s.first.push_back(static_cast<std::uint32_t>(s.cells.size()));
        std::int64_t n = 0;
        std::int64_t squares = 0;
        for (std::size_t j = 0; j < width; ++j) {
            const std::int64_t x = row[j];
            if (x == 0) continue;
            n += x;
            squares += x * x;
            s.cells.push_back({static_cast<int>(j), static_cast<double>(x)});
        }
        s.times.push_back(1);
        s.ratings.push_back(static_cast<double>(n));
        s.squares.push_back(static_cast<double>(squares));
    }
    s.first.push_back(static_cast<std::uint32_t>(s.cells.size()));

    // The totals, exact in integers.
    for (std::size_t r = 0; r < s.times.size(); ++r) {
        const std::int64_t times = static_cast<std::int64_t>(s.times[r]);
        all += times * static_cast<std::int64_t>(s.ratings[r]);
        for (std::uint32_t c = s.first[r]; c < s.first[r + 1]; ++c) {
            totals[static_cast<std::size_t>(s.cells[c].category)] += times * static_cast<std::int64_t>(s.cells[c].count);
        }
    }

    s.category_total.reserve(width);
    std::int64_t squared_totals = 0;
    for (std::int64_t t : totals) {
        s.category_total.push_back(static_cast<double>(t));
        squared_totals += t * t;
    }
    s.total = static_cast<double>(all);
    if (all > 0) {
        s.chance_disagreement = static_cast<double>(all * all - squared_totals) / static_cast<double>(all * all);
    }
    return s;
}
