// SPDX-License-Identifier: Apache-2.0
#include "stats/subject_cells.h"

#include "run/run_context.h"

subject_cells read_subject_cells(const run_context& ctx) {
    subject_cells s;
    const int k = ctx.n_categories;
    const std::size_t subjects = ctx.counts.rows.size();
    s.n_categories = k;
    s.ratings.reserve(subjects);
    s.squares.reserve(subjects);
    s.first.reserve(subjects + 1);
    s.cells.reserve(ctx.counts.cells.size());
    std::vector<std::int64_t> totals(static_cast<std::size_t>(k), 0);
    std::int64_t all = 0;
    for (auto row : ctx.counts.rows) {
        s.first.push_back(static_cast<std::uint32_t>(s.cells.size()));
        std::int64_t n = 0;
        std::int64_t squares = 0;
        for (int j = 0; j < k; ++j) {
            const std::int64_t x = row[static_cast<std::size_t>(j)];
            if (x == 0) continue;
            n += x;
            squares += x * x;
            totals[static_cast<std::size_t>(j)] += x;
            s.cells.push_back({j, static_cast<double>(x)});
        }
        all += n;
        s.ratings.push_back(static_cast<double>(n));
        s.squares.push_back(static_cast<double>(squares));
    }
    s.first.push_back(static_cast<std::uint32_t>(s.cells.size()));
    s.category_total.reserve(static_cast<std::size_t>(k));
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
