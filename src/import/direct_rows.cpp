// SPDX-License-Identifier: Apache-2.0
#include "import/direct_rows.h"

#include <algorithm>
#include <numeric>

namespace table_import {

void finish_direct(imported_ratings& r, row_gatherer&& gathered, const std::vector<std::uint16_t>& category,
                   const label_set& labels, std::string reason, rater_gatherer* by_rater) {
    // `category` counts from 1 but the folding takes indexes from 0: {2, 1} becomes {1, 0}, so the
    // label read first ends up second.
    std::vector<std::int32_t> category_of(category.size());
    for (std::size_t c = 0; c < category.size(); ++c) category_of[c] = static_cast<std::int32_t>(category[c]) - 1;
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    r.direct = true;
    r.analysis.rows = fold_gathered(std::move(gathered), static_cast<int>(category.size()), category_of);
    r.analysis.reason = std::move(reason);
    r.analysis.subjects = r.analysis.rows.subjects;
    // Taking the first and last row as least and most relies on fold_gathered giving the rows in
    // ascending order of ratings; without rows both are 0.
    r.analysis.least_ratings = r.analysis.rows.rows.empty() ? 0 : r.analysis.rows.rows.front().ratings;
    r.analysis.most_ratings = r.analysis.rows.rows.empty() ? 0 : r.analysis.rows.rows.back().ratings;
    r.cells = {};
    r.subjects = {};
    if (by_rater != nullptr) {
        // Raters named by the table are sorted by name; raters named by
        // their column keep the columns' order.
        const std::size_t n = r.rater_count;
        // Sorts positions rather than the names, so r.raters and r.rater_columns stay as read;
        // equal names keep their reading order.
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (r.rater_names) {
            std::stable_sort(order.begin(), order.end(),
                             [&r](std::size_t a, std::size_t b) { return r.raters[a] < r.raters[b]; });
        }
        // The inverse of `order`, from a rater's number as read to its final place: names C, A, B
        // give `order` {1, 2, 0} and `rater_of` {2, 0, 1}, matching the order in which rater_names
        // is filled.
        std::vector<std::int32_t> rater_of(n);
        for (std::size_t i = 0; i < n; ++i) {
            rater_of[order[i]] = static_cast<std::int32_t>(i);
            r.analysis.rater_names.push_back(r.rater_names ? r.raters[order[i]]
                                                           : "column " + std::to_string(r.rater_columns[order[i]]));
        }
        r.analysis.raters = fold_rater_rows(std::move(*by_rater), static_cast<int>(n), static_cast<int>(category.size()),
                                            rater_of, category_of);
        r.analysis.has_raters = true;
    }
}

}  // namespace table_import
