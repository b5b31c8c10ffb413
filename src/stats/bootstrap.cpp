// SPDX-License-Identifier: Apache-2.0
#include "stats/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "stats/agreement_intervals.h"
#include "stats/estimate_list.h"
#include "stats/interval_record.h"
#include "stats/other_coefficients.h"
#include "stats/point_estimates.h"
#include "stats/rater_agreement.h"
#include "stats/resampling.h"

namespace {

// The value of `e`, or nothing where it has none that can be used.
std::optional<double> value_of(const estimate& e) {
    if (!e.has_value || !std::isfinite(e.value)) return std::nullopt;
    return e.value;
}

// The multiplicities of the rows (of counts or of ratings).
template <class Rows>
std::vector<std::int64_t> times_of(const Rows& f) {
    std::vector<std::int64_t> times;
    times.reserve(f.rows.size());
    for (const auto& row : f.rows) times.push_back(row.times);
    return times;
}

// A row of counts as a key: its cells that are not 0, category and count
// in turn, by category.
using counts_key = std::vector<std::int64_t>;

counts_key key_of(std::span<const rated_cell> cells) {
    counts_key key;
    key.reserve(2 * cells.size());
    for (const rated_cell& cell : cells) {
        key.push_back(cell.category);
        key.push_back(cell.count);
    }
    return key;
}

// The row of counts of a row of ratings, as a key.
counts_key key_of(std::span<const rater_cell> ratings) {
    std::vector<std::int32_t> categories;
    categories.reserve(ratings.size());
    for (const rater_cell& cell : ratings) categories.push_back(cell.category);
    std::sort(categories.begin(), categories.end());
    counts_key key;
    for (std::size_t c = 0; c < categories.size();) {
        std::size_t end = c;
        while (end < categories.size() && categories[end] == categories[c]) ++end;
        key.push_back(categories[c]);
        key.push_back(static_cast<std::int64_t>(end - c));
        c = end;
    }
    return key;
}

}  // namespace

std::vector<std::optional<double>> recorded_estimates(const agreement_intervals& full) {
    std::vector<std::optional<double>> values;
    values.reserve(full.category.size() + estimates_after_categories);
    for (std::size_t j = 0; j < full.category.size(); ++j) {
        // A category that holds none of the ratings, or all of them, has
        // no kappa (0 / 0): its chance disagreement p_j q_j is 0.
        // kappa_intervals records the value shown for one nobody used,
        // and a value without meaning for one that holds every rating.
        const bool degenerate = j < full.category_ratings.size() &&
                                (full.category_ratings[j] == 0 || full.category_ratings[j] == full.ratings);
        values.push_back(degenerate ? std::nullopt : value_of(full.category[j]));
    }
    for (const estimate_entry& entry : estimate_list) values.push_back(value_of(full[entry.id]));
    return values;
}

agreement_intervals table_intervals(const folded_rows& counts, const rater_rows* raters, double level) {
    agreement_intervals out;
    // The shown values reach only the classic values kept beside the
    // kappas and the value of a category nobody used: the kappas are the
    // doubles kappa_intervals computes.
    const std::vector<double> shown(static_cast<std::size_t>(std::max(counts.n_categories, 0)) + 1, 0.0);
    kappa_intervals(counts, shown, level, out);
    other_coefficients(counts, out);
    if (raters != nullptr) {
        rater_kappas(*raters, out);
    } else {
        raters_not_identified(out);
    }
    return out;
}

std::vector<std::size_t> count_rows_of(const folded_rows& counts, const rater_rows& raters) {
    if (counts.n_categories != raters.n_categories) {
        throw std::invalid_argument("the counts and the raters have different numbers of categories");
    }
    std::map<counts_key, std::size_t> index;
    for (std::size_t r = 0; r < counts.rows.size(); ++r) index.emplace(key_of(cells_of(counts, counts.rows[r])), r);
    std::vector<std::size_t> row_of;
    row_of.reserve(raters.rows.size());
    std::vector<std::int64_t> subjects(counts.rows.size(), 0);
    for (const rater_row& row : raters.rows) {
        const auto found = index.find(key_of(cells_of(raters, row)));
        if (found == index.end()) throw std::invalid_argument("a row of ratings has no row of counts");
        row_of.push_back(found->second);
        subjects[found->second] += row.times;
    }
    for (std::size_t r = 0; r < counts.rows.size(); ++r) {
        if (subjects[r] != counts.rows[r].times) {
            throw std::invalid_argument("the counts and the raters do not hold the same subjects");
        }
    }
    return row_of;
}

jackknife_column jackknife_of(const leave_one_out_values& j, std::size_t e, jackknife_shared& shared) {
    const std::size_t k = j.category_total.size();
    if (e >= k) {
        // Every row has a value of its own.
        const std::vector<double>& values = j.after[e - k];
        return {j.times, j.every_row, values, {}, {}, {}};
    }
    shared_category_values(j, e, shared.values);
    const std::span<const std::size_t> rows = std::span<const std::size_t>(j.own_rows).subspan(
        j.own_first[e], j.own_first[e + 1] - j.own_first[e]);
    const std::span<const double> values =
        std::span<const double>(j.own_values).subspan(j.own_first[e], rows.size());
    shared.weights.assign(j.group_times.begin(), j.group_times.end());
    if (!shared.weights.empty()) {
        for (const std::size_t i : rows) shared.weights[j.group[i]] -= j.times[i];
    }
    return {j.times, rows, values, j.group, shared.values, shared.weights};
}

bootstrap_values bootstrap_replicates(const folded_rows& counts, const rater_rows* raters,
                                      const bootstrap_settings& settings, const std::vector<bool>& wanted) {
    // Past 25 raters the rows of ratings give no estimate of their own.
    if (raters != nullptr && raters->n_raters > max_identified_raters) raters = nullptr;
    // The rows resampled, and for each row of ratings its row of counts.
    const std::vector<std::int64_t> times = raters != nullptr ? times_of(*raters) : times_of(counts);
    const std::vector<std::size_t> count_row =
        raters != nullptr ? count_rows_of(counts, *raters) : std::vector<std::size_t>();
    const std::size_t n_estimates = static_cast<std::size_t>(std::max(counts.n_categories, 0)) + estimates_after_categories;
    const std::size_t replicates = static_cast<std::size_t>(std::max(settings.replicates, 0));
    point_estimates sums(counts, raters);
    // The multiplicities of the rows of counts that the resampled rows give.
    std::vector<std::int64_t> count_times(counts.rows.size(), 0);
    const auto sum_rows = [&](std::span<const std::int64_t> resampled) {
        if (raters == nullptr) {
            sums.sum_rows(resampled, {});
            return;
        }
        std::fill(count_times.begin(), count_times.end(), 0);
        for (std::size_t i = 0; i < resampled.size(); ++i) count_times[count_row[i]] += resampled[i];
        sums.sum_rows(count_times, resampled);
    };

    bootstrap_values out;
    out.resampled_rows = times.size();
    out.rater_rows_resampled = raters != nullptr;

    // The table itself, the estimates kept, then the jackknife: each
    // resampled row with one subject fewer, from the table's sums less
    // that subject's terms.
    sum_rows(times);
    sums.values(out.estimates);
    out.kept.assign(n_estimates, false);
    for (std::size_t e = 0; e < n_estimates; ++e) {
        out.kept[e] = out.estimates[e].has_value() && (wanted.empty() || wanted[e]);
    }
    if (!times.empty()) sums.jackknife(count_row, out.kept, out.leave_one_out);

    out.replicates.resize(n_estimates);
    for (std::size_t e = 0; e < n_estimates; ++e) {
        if (out.kept[e]) out.replicates[e].resize(replicates);
    }
    out.undefined.assign(n_estimates, 0);
    std::vector<std::optional<double>> values;
    for (std::size_t b = 0; b < replicates; ++b) {
        // The replicate's times per distinct row are drawn here.
        xoshiro256ss g = replicate_stream(settings.seed, b);
        sum_rows(resample_times(g, times));
        sums.values(values);
        for (std::size_t e = 0; e < n_estimates; ++e) {
            if (!values[e]) ++out.undefined[e];
            if (out.kept[e]) out.replicates[e][b] = values[e] ? *values[e] : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return out;
}

bootstrap_results subject_bootstrap(const folded_rows& counts, const rater_rows* raters,
                                    const agreement_intervals& full, const bootstrap_settings& settings) {
    const std::size_t k = static_cast<std::size_t>(std::max(counts.n_categories, 0));
    if (full.category.size() != k) {
        throw std::invalid_argument("the intervals are not those of the counts' categories");
    }
    // An estimate that the interval section leaves undefined has no
    // interval, nor one the run does not show; the others take the value
    // that the replicates' own sums give the table (the same double as the
    // section's), so that a replicate equal to the estimate counts as
    // equal in z0.
    const std::vector<std::optional<double>> recorded = recorded_estimates(full);
    std::vector<bool> wanted(recorded.size());
    for (std::size_t e = 0; e < recorded.size(); ++e) {
        wanted[e] = recorded[e].has_value() && (e >= k || settings.category_intervals);
    }
    const bootstrap_values values = bootstrap_replicates(counts, raters, settings, wanted);

    bootstrap_results out;
    out.replicates = std::max(settings.replicates, 0);
    out.seed = settings.seed;
    out.level = settings.level;
    out.resampled_rows = values.resampled_rows;
    out.rater_rows_resampled = values.rater_rows_resampled;
    jackknife_shared shared;
    const auto interval_of = [&](std::size_t e) {
        if (!values.kept[e]) {
            // As bootstrap_interval gives it for an undefined estimate.
            bootstrap_intervals undefined;
            undefined.left_out = values.undefined[e];
            undefined.kept = out.replicates - undefined.left_out;
            undefined.percentile_note = bootstrap_note::estimate_undefined;
            undefined.bca_note = bootstrap_note::estimate_undefined;
            return undefined;
        }
        return bootstrap_interval(*values.estimates[e], values.replicates[e], jackknife_of(values.leave_one_out, e, shared),
                                  settings.level);
    };
    for (std::size_t j = 0; j < k; ++j) out.category.push_back(interval_of(j));
    for (const estimate_entry& entry : estimate_list) {
        out[entry.id] = interval_of(estimate_index(counts.n_categories, entry.id));
    }
    return out;
}
