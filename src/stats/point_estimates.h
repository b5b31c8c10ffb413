// SPDX-License-Identifier: Apache-2.0
// The values of every estimate of the interval section (the kappa of each
// category, then the list of stats/estimate_list.h: the overall kappa, AC1,
// Brennan-Prediger, Krippendorff's alpha, percent agreement, Fleiss' kappa
// with subjects weighted equally, Cohen's and Conger's kappas, and any row
// derived from those) from a few sums over the rows, without their
// standard errors:
//
// - over the rows of counts, each row i of n_i ratings and counts x_ij
//   weighted by its multiplicity w_i: the subjects N, the ratings T, the
//   category totals t_j, the paired subjects (n_i >= 2) and their ratings
//   and category totals, the subjects holding each category, and the
//   double sums of D_i = (n_i^2 - sum_j x_ij^2) / n_i, of
//   x_ij (n_i - x_ij) / n_i, of x_ij / n_i and (n_i - x_ij) / n_i, and over
//   the paired rows of 1 - pa_i = (n_i^2 - sum_j x_ij^2) / (n_i (n_i - 1))
//   and of (n_i^2 - sum_j x_ij^2) / (n_i - 1);
// - over the rows of ratings by rater, when the raters are known: for two
//   raters the subjects both rated, those in the same category and both
//   raters' counts by category; for 3 to 25 raters each rater's subjects
//   and counts by category and the sum of Conger's 1 - pa_i.
//
// The sums are accumulated term by term in the rows' order with the same
// operations as kappa_intervals, other_coefficients and rater_kappas, so
// that the values of a table are the same doubles as those functions give
// (and table_estimates takes from them), with the same rules for an
// undefined value. The values without one subject of a row follow from the
// sums less that subject's terms: O(k) a row for the counts, and O(r q)
// for Conger's kappa of r raters and q categories; jackknife() forms them
// for every row at once and stores them sparsely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/estimate_list.h"
#include "stats/folded_rows.h"
#include "stats/rater_rows.h"

// The kappa of a category from the sums of a table, as values() forms it:
// T, N, the category's total t_j and sum_i w_i x_ij (n_i - x_ij) / n_i.
// Empty where the category holds no rating or every rating, or the value is
// not finite.
std::optional<double> category_kappa(std::int64_t total, std::int64_t subjects, std::int64_t category_total,
                                     double spread);

// The jackknife of a table: every estimate without one subject of each
// resampled row i (in the rows' order), stored sparsely. A row leaves the
// kappa of a category it has no rating in a value that depends on its
// number of ratings only (T and N change, t_j and the category's sum of
// spreads do not): that value is formed when it is read
// (shared_category_values); only the categories a row has ratings in
// carry values of their own, so that the memory follows the cells of the
// rows, not the categories times the rows.
struct leave_one_out_values {
    std::vector<std::int64_t> times;  // the subjects of each resampled row
    // after[e][i]: estimate k + e without a subject of row i, NaN where
    // undefined; empty for an estimate not kept.
    std::vector<std::vector<double>> after;
    std::vector<std::size_t> every_row;  // 0, 1, ..., rows - 1: the rows of those values
    // Category j's own values: own_values[m] for row own_rows[m], m from
    // own_first[j] to own_first[j + 1] - 1, rows ascending (none for a
    // category not kept).
    std::vector<std::size_t> own_first;
    std::vector<std::size_t> own_rows;
    std::vector<double> own_values;
    // Each row's number of ratings, as its place in `group_ratings`.
    std::vector<std::uint32_t> group;
    std::vector<std::int64_t> group_ratings;
    // The subjects of each group's rows where the categories times the rows
    // pass many_category_rows (a category's acceleration is then summed by
    // groups, jackknife_column); empty otherwise.
    std::vector<std::int64_t> group_times;
    // The table's sums the shared values come from.
    std::int64_t total = 0;
    std::int64_t subjects = 0;
    std::vector<std::int64_t> category_total;
    std::vector<double> spread;
};

// The value category j's kappa takes without a subject of each group's
// rows that have no rating in j, one per group.
void shared_category_values(const leave_one_out_values& v, std::size_t j, std::vector<double>& out);

class point_estimates {
public:
    // For the rows of `counts` and, when given, of `raters` (the same
    // subjects, or none); both must outlive this object.
    point_estimates(const folded_rows& counts, const rater_rows* raters);

    // Sums the table whose rows of counts have the multiplicities
    // `count_times` (one per row of the counts, 0 or more) and whose rows of
    // ratings have `rater_times` (one per row of the raters; ignored
    // without raters). The two must describe the same subjects.
    void sum_rows(std::span<const std::int64_t> count_times, std::span<const std::int64_t> rater_times);

    // Every estimate of the table last summed, the categories' kappas then
    // the list's; empty where it is undefined.
    void values(std::vector<std::optional<double>>& out) const;

    // The same for that table without one subject of row `count_row` of the
    // counts and, with raters, of row `rater_row` of the ratings (the
    // subject's row of ratings; its row of counts must be `count_row`).
    // Each must hold one subject or more in the table summed.
    void values_without(std::size_t count_row, std::size_t rater_row, std::vector<std::optional<double>>& out);

    // The same values for every resampled row, those of the table last
    // summed (every row must hold one subject or more in it): the rows of
    // ratings when the sums have raters, row i's subject being one of row
    // count_row[i] of the counts, otherwise the rows of counts. Only the
    // estimates with `kept` set (of k + estimates_after_categories) are
    // stored; the same doubles as values_without gives, in O(q) a row at
    // most (the terms the rows share formed once, for Conger's kappa once
    // per set of raters) and O(cells) for the kappas of the categories. A
    // derived row kept has every other estimate formed too. Where the
    // categories times the rows pass many_category_rows, AC1's, Fleiss'
    // and Conger's sums over the categories take O(cells) a row too, and
    // their values are within a few roundings of values_without's (1e-12
    // relative), no longer its bits.
    void jackknife(std::span<const std::size_t> count_row, const std::vector<bool>& kept,
                   leave_one_out_values& out) const;

private:
    // A row's terms, each the value that one of its subjects adds.
    struct count_terms {
        std::int64_t ratings = 0;  // n_i
        double disagreement = 0;   // D_i = (n_i^2 - sum_j x_ij^2) / n_i
        double paired_apart = 0;   // 1 - pa_i = (n_i^2 - sum_j x_ij^2) / (n_i (n_i - 1)), paired rows
        double alpha_apart = 0;    // (n_i^2 - sum_j x_ij^2) / (n_i - 1), paired rows
    };
    struct cell_terms {
        double spread = 0;  // x_ij (n_i - x_ij) / n_i
        double share = 0;   // x_ij / n_i
        double rest = 0;    // (n_i - x_ij) / n_i
    };
    struct rater_terms {
        std::int64_t ratings = 0;  // r_i
        double apart = 0;          // Conger's 1 - pa_i of a paired row
        bool agreeing = false;     // two ratings in the same category
    };

    struct sums {
        // A resampled table holds at most N times the most ratings of a
        // row, which can pass what 64 bits hold: only where rows of many
        // ratings are drawn hundreds of times more often than the table
        // holds them (2^63 is 512 times the most ratings a table may
        // have). Such a table has no values.
        bool past_range = false;
        std::int64_t subjects = 0;
        std::int64_t total = 0;
        std::int64_t paired = 0;          // subjects with two ratings or more
        std::int64_t paired_ratings = 0;  // their ratings
        double disagreement = 0;          // sum D_i
        double paired_apart = 0;          // sum of 1 - pa_i over the paired subjects
        double alpha_apart = 0;
        std::vector<std::int64_t> category_total;  // t_j
        std::vector<std::int64_t> holding;         // the subjects with a rating in category j
        std::vector<std::int64_t> paired_total;    // t_j over the paired subjects
        std::vector<double> spread;                // sum x_ij (n_i - x_ij) / n_i
        std::vector<double> share;                 // sum x_ij / n_i
        std::vector<double> rest;                  // sum (n_i - x_ij) / n_i
        // Two raters: the subjects both rated, those of them in one
        // category, and rater 0's and rater 1's counts over them.
        std::int64_t shared = 0;
        std::int64_t agreeing = 0;
        std::vector<std::int64_t> first;
        std::vector<std::int64_t> second;
        // Three raters or more: each rater's subjects and its subjects by
        // category (rater g, category k at g q + k), and Conger's sum of
        // 1 - pa_i over the paired subjects with its count of them.
        std::vector<std::int64_t> rated;
        std::vector<std::int64_t> by_category;
        std::int64_t rater_paired = 0;
        double rater_apart = 0;
    };

    void clear(sums& s) const;
    void add_count_row(sums& s, std::size_t row, std::int64_t times) const;
    void add_rater_row(sums& s, std::size_t row, std::int64_t times) const;
    void remove_count_subject(sums& s, std::size_t row) const;
    void remove_rater_subject(sums& s, std::size_t row) const;
    void values_of(const sums& s, std::vector<std::optional<double>>& out) const;
    std::optional<double> cohen_of(const sums& s) const;
    std::optional<double> conger_of(const sums& s) const;

    const folded_rows& counts_;
    const rater_rows* raters_;
    std::size_t k_ = 0;                  // categories
    std::size_t n_raters_ = 0;           // the raters' number, 0 without raters
    bool cohen_ = false;                 // two raters: Cohen's kappa
    bool conger_ = false;                // 3 to max_identified_raters: Conger's kappa
    std::vector<count_terms> count_terms_;
    std::vector<cell_terms> cell_terms_;  // one per cell of the counts
    std::vector<rater_terms> rater_terms_;
    sums table_;    // the table last summed
    sums without_;  // the same less one subject
};
