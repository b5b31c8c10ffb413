// SPDX-License-Identifier: Apache-2.0
#include "stats/folded_rows.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/hash_table.h"
#include "base/string_hash.h"

namespace {

// A distinct row while folding: the first subject that has it (its counts
// are read in place in the input), its totals and its sort key. The sum of
// its squared counts in `Square`: 64 bits for 16-bit counts, of which even
// 2^32 categories stay below 2^63, 128 for wider ones.
template <class Square>
struct found_row {
    std::size_t subject = 0;
    std::int64_t ratings = 0;
    Square squares = 0;
    std::int64_t times = 0;
    std::size_t first_cell = 0;  // its cells that are not 0 in the found cells
    std::size_t end_cell = 0;
};

// The canonical order between two rows of the same number of ratings,
// compared on their cells that are not 0: where they first differ, either
// both have a cell of the same category (the smaller count comes first)
// or one has a cell where the other has 0 (the row with the 0 comes first).
bool comes_before(std::span<const rated_cell> a, std::span<const rated_cell> b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t c = 0; c < common; ++c) {
        if (a[c].category != b[c].category) return a[c].category > b[c].category;
        if (a[c].count != b[c].count) return a[c].count < b[c].count;
    }
    return a.size() < b.size();
}

// The canonical order on the distinct rows: fewer ratings first, then the
// counts compared category by category. `leading` holds the first
// `key_categories` counts packed into one number, category 1 in the
// highest bits, each in `key_bits` bits (enough for any count), so that
// comparing it compares those counts; the rest are compared only when it
// is the same.
struct sort_key {
    std::int64_t ratings = 0;
    std::uint64_t leading = 0;
    std::uint32_t row = 0;  // index in the found rows
};

// A slot of the table of distinct rows: the row's index plus 1 (0 when
// free), its hash and its leading counts, compared before the rest.
struct table_slot {
    std::uint32_t row = 0;
    std::uint32_t hash = 0;
    std::uint64_t leading = 0;
};
constexpr bool slot_is_free(const table_slot& slot) { return slot.row == 0; }

// The counts that `leading_counts` packs exactly: the first four of 16-bit
// counts (all 0 or more), none of wider ones.
template <class Count>
constexpr std::size_t packed_counts = 0;
template <>
constexpr std::size_t packed_counts<std::int16_t> = 4;

// They serve only to find equal rows (the canonical order has its own key),
// so four of them are read as one word, in the machine's byte order.
template <class Count>
std::uint64_t leading_counts(const Count* counts, std::size_t n_categories) {
    std::uint64_t leading = 0;
    if (packed_counts<Count> == 4 && n_categories >= 4) {
        std::memcpy(&leading, counts, sizeof leading);
        return leading;
    }
    for (std::size_t j = 0; j < std::min(n_categories, packed_counts<Count>); ++j) {
        leading = (leading << 16) | static_cast<std::uint16_t>(counts[j]);
    }
    return leading;
}

// A hash of a row of counts from its leading counts and the rest: FNV-1a
// over 64-bit words, the rest read four counts at a time when they are 16
// bits, then its high bits mixed down.
template <class Count>
std::uint32_t row_hash(std::uint64_t leading, const Count* counts, std::size_t n_categories) {
    std::uint64_t h = fnv1a_step(fnv1a_basis, leading);
    std::size_t j = std::min(n_categories, packed_counts<Count>);
    if constexpr (packed_counts<Count> > 0) {
        for (; j + 4 <= n_categories; j += 4) {
            std::uint64_t four = 0;
            std::memcpy(&four, counts + j, sizeof four);
            h = fnv1a_step(h, four);
        }
    }
    for (; j < n_categories; ++j) h = fnv1a_step(h, static_cast<std::uint64_t>(counts[j]));
    return static_cast<std::uint32_t>((h * 0x9E3779B97F4A7C15u) >> 32);
}

// Whether two rows of counts with the same leading counts are the same.
template <class Count>
bool same_counts(const Count* a, const Count* b, std::size_t n_categories) {
    std::size_t j = std::min(n_categories, packed_counts<Count>);
    if constexpr (packed_counts<Count> > 0) {
        for (; j + 4 <= n_categories; j += 4) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + j, sizeof x);
            std::memcpy(&y, b + j, sizeof y);
            if (x != y) return false;
        }
    }
    for (; j < n_categories; ++j) {
        if (a[j] != b[j]) return false;
    }
    return true;
}

// Folded rows of `n_categories` categories with nothing in them yet, with
// room for `rows` rows of `cells` cells in all.
folded_rows empty_folded(int n_categories, std::size_t rows, std::size_t cells) {
    folded_rows f;
    f.n_categories = n_categories;
    f.category_total.assign(static_cast<std::size_t>(n_categories), 0);
    f.rows.reserve(rows);
    f.cells.reserve(cells);
    return f;
}

// Adds the next row in the canonical order (its cells that are not 0, by
// category) to `f` with its totals.
template <class Square>
void append_row(folded_rows& f, std::span<const rated_cell> cells, std::int64_t ratings, Square squares,
                std::int64_t times) {
    folded_row& row = f.rows.emplace_back();
    row.ratings = ratings;
    row.squares = squares;
    row.times = times;
    row.first_cell = f.cells.size();
    for (const rated_cell& cell : cells) {
        f.cells.push_back(cell);
        f.category_total[static_cast<std::size_t>(cell.category)] += times * cell.count;
    }
    row.end_cell = f.cells.size();
    f.subjects += times;
    f.total += times * ratings;
    if (ratings >= 2) {
        f.paired_subjects += times;
        if (cells.size() > 1) f.paired_unanimous = false;
    } else if (ratings == 1) {
        f.single_subjects += times;
    }
}

// The distinct rows of `rows` with their numbers of subjects, found with a
// hash table (base/hash_table.h) kept at most half full, then put in the canonical
// order with their cells that are not 0 and the totals.
template <class Rows>
folded_rows fold_any(const Rows& rows, int n_categories) {
    const std::size_t q = static_cast<std::size_t>(n_categories);
    const auto counts_at = [&](std::size_t subject) { return rows[subject].data(); };

    std::vector<table_slot> table(16);
    std::size_t mask = table.size() - 1;
    using square_sum = std::conditional_t<sizeof(*counts_at(0)) <= 2, std::int64_t, __int128>;
    using found_row = ::found_row<square_sum>;
    std::vector<found_row> found;
    std::vector<rated_cell> found_cells;  // the cells that are not 0 of each found row, by category
    // Room for the rows of a typical table at once (more are added as found).
    const std::size_t expected = std::min<std::size_t>(rows.size(), 1024);
    found.reserve(expected);
    found_cells.reserve(expected * std::min<std::size_t>(q, 8));
    std::int64_t most_ratings = 0;
    for (std::size_t s = 0; s < rows.size(); ++s) {
        const auto* const counts = counts_at(s);
        const std::uint64_t leading = leading_counts(counts, q);
        const std::uint32_t hash = row_hash(leading, counts, q);
        table_slot& slot = table[probe_place(table.data(), mask, hash, [&](const table_slot& t) {
            return t.hash == hash && t.leading == leading && same_counts(counts, counts_at(found[t.row - 1].subject), q);
        })];
        if (!slot_is_free(slot)) [[likely]] {
            found[slot.row - 1].times += 1;
            continue;
        }
        found_row& row = found.emplace_back();
        row.subject = s;
        row.times = 1;
        row.first_cell = found_cells.size();
        for (std::size_t j = 0; j < q; ++j) {
            if (counts[j] == 0) continue;
            const std::int64_t x = counts[j];
            found_cells.push_back({static_cast<std::int32_t>(j), x});
            row.ratings += x;
            row.squares += static_cast<square_sum>(x) * x;
        }
        row.end_cell = found_cells.size();
        most_ratings = std::max(most_ratings, row.ratings);
        slot = {static_cast<std::uint32_t>(found.size()), hash, leading};
        if (2 * found.size() > mask + 1) {
            // Twice the slots, the rows placed again by their hashes.
            grow_table(table, [](const table_slot& t) { return t.hash; });
            mask = table.size() - 1;
        }
    }

    // No count is above the most ratings of a row.
    const int key_bits = std::max(1, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(most_ratings))));
    const std::size_t key_categories = std::min(q, static_cast<std::size_t>(64 / key_bits));
    const auto cells_found = [&](const found_row& row) {
        return std::span<const rated_cell>(found_cells).subspan(row.first_cell, row.end_cell - row.first_cell);
    };
    std::vector<sort_key> order(found.size());
    for (std::size_t r = 0; r < found.size(); ++r) {
        std::uint64_t leading = 0;
        for (const rated_cell& cell : cells_found(found[r])) {
            const std::size_t j = static_cast<std::size_t>(cell.category);
            if (j >= key_categories) break;
            leading |= static_cast<std::uint64_t>(cell.count) << (key_bits * (key_categories - 1 - j));
        }
        order[r] = {found[r].ratings, leading, static_cast<std::uint32_t>(r)};
    }
    std::sort(order.begin(), order.end(), [&](const sort_key& a, const sort_key& b) {
        if (a.ratings != b.ratings) return a.ratings < b.ratings;
        if (a.leading != b.leading) return a.leading < b.leading;
        return comes_before(cells_found(found[a.row]), cells_found(found[b.row]));
    });

    folded_rows f = empty_folded(n_categories, found.size(), found_cells.size());
    for (const sort_key& key : order) {
        const found_row& source = found[key.row];
        append_row(f, cells_found(source), source.ratings, source.squares, source.times);
    }
    return f;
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

void gather_row(row_gatherer& g, std::span<rated_cell> cells, std::int64_t times) {
    gather_sparse_row(g, cells, times);
}

folded_rows fold_gathered(row_gatherer&& g, int n_categories, std::span<const std::int32_t> category_of) {
    std::vector<entry_slot>().swap(g.slots);
    struct gathered_key {
        std::int64_t ratings = 0;
        __int128 squares = 0;
        std::uint32_t row = 0;
    };
    std::vector<gathered_key> order(g.rows.size());
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        const row_gatherer::entry& e = g.rows[r];
        const std::span<rated_cell> cells =
            std::span<rated_cell>(g.cells).subspan(e.first_cell, e.end_cell - e.first_cell);
        if (!category_of.empty()) {
            for (rated_cell& cell : cells) cell.category = category_of[static_cast<std::size_t>(cell.category)];
            sort_by_key(cells);
        }
        gathered_key& key = order[r];
        key.row = static_cast<std::uint32_t>(r);
        for (const rated_cell& cell : cells) {
            key.ratings += cell.count;
            key.squares += static_cast<__int128>(cell.count) * cell.count;
        }
    }
    std::sort(order.begin(), order.end(), [&](const gathered_key& a, const gathered_key& b) {
        if (a.ratings != b.ratings) return a.ratings < b.ratings;
        return comes_before(cells_of_entry(g, g.rows[a.row]), cells_of_entry(g, g.rows[b.row]));
    });

    folded_rows f = empty_folded(n_categories, g.rows.size(), g.cells.size());
    for (const gathered_key& key : order) {
        const row_gatherer::entry& e = g.rows[key.row];
        append_row(f, cells_of_entry(g, e), key.ratings, key.squares, e.times);
    }
    std::vector<row_gatherer::entry>().swap(g.rows);
    std::vector<rated_cell>().swap(g.cells);
    return f;
}
