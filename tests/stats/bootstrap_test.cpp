// SPDX-License-Identifier: Apache-2.0
// The subject bootstrap against tests/tools/bootstrap_reference.py, which
// draws the same replicates from the published generators and computes the
// pooled kappa from its formula in exact fractions (the figures of its
// tables are pasted here as it printed them); and the properties that do
// not need a reference: the same settings give the same bits, a replicate
// depends on its seed and number only, a replicate's rows are those that
// folding its subjects gives.
#include "stats/bootstrap.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/agreement_intervals.h"
#include "stats/interval_record.h"
#include "stats/resampling.h"
#include "support/dense_counts.h"
#include "support/jackknife_rows.h"
#include "support/table_estimates.h"

namespace {

using enum bootstrap_estimate;  // the estimates of the list by name

// Checks the subject bootstrap on a 12-subject table, held both as folded rows of counts and as
// folded rows of who gave which rating, and on smaller or larger tables made for one property.
// Tests that take both forms pass a null rater pointer to resample rows of counts and a real one
// to resample rows of ratings. Results are compared in three ways: with pasted reference figures
// to within 1e-12, with a second computation through the whole-table functions, or bit for bit.
// The level given to table_intervals matches the one in the bootstrap settings, whose order is
// replicates, seed, level.
constexpr int categories = 3;
constexpr int n_raters = 3;
// An index from 0, so 2 stands for code 3. Its single rating is in the tenth subject, coded 1, 2,
// 3; a replicate that does not draw that subject has no rating in this category.
constexpr std::size_t rare = 2;  // category 3: one rating in the table

// The table of bootstrap_reference.py: 12 subjects, 3 raters, 0 no rating.
const std::vector<std::int16_t> codes = {
    1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 2, 2, 1, 1, 1, 2, 2, 0,
    1, 1, 2, 2, 2, 2, 1, 0, 1, 1, 2, 3, 2, 2, 1, 1, 1, 1,
};

// Each subject enters with multiplicity 1, so 36 codes over 3 raters give 12 ones. Folding then
// joins subjects only where the same raters gave the same ratings, which leaves 8 rows.
rater_rows table_raters() {
    const std::vector<std::int64_t> times(codes.size() / n_raters, 1);
    return rater_rows_of_codes(codes, times, n_raters, categories);
}

// Folds the same subjects with the raters forgotten. Subjects 4 and 11, coded 1, 2, 2 and 2, 2, 1,
// both become {1, 2, 0}, so there are 7 rows here against 8 rows of ratings.
folded_rows table_counts() {
    std::vector<std::vector<std::int32_t>> rows;
    for (std::size_t s = 0; s < codes.size(); s += n_raters) {
        std::vector<std::int32_t> counts(categories, 0);
        for (std::size_t g = 0; g < n_raters; ++g) {
            // Code 0 is a missing rating and is not counted, so a row may sum to less than
            // n_raters: the sixth subject, 2, 2, 0, gives {0, 2, 0}. The other codes start at 1,
            // hence the subtraction.
            if (codes[s + g] != 0) ++counts[static_cast<std::size_t>(codes[s + g] - 1)];
        }
        rows.push_back(counts);
    }
    return fold_rows(rows, categories);
}

// Estimates are kept in one flat list, so the position of the overall kappa depends on the number
// of categories. This index holds for tables of three categories.
std::size_t overall_index() { return estimate_index(categories, bootstrap_estimate::overall); }

// Every number of a result, the doubles by their bits.
std::vector<std::uint64_t> bits_of(const bootstrap_intervals& r) {
    // Comparing bits rather than values lets a NaN equal an identical NaN and tells 0.0 from -0.0,
    // which operator== on doubles would not do. memcpy reads the representation without breaking
    // the aliasing rules.
    const auto bits = [](double v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // The flags and notes go in beside the doubles, so two results that show the same numbers for
    // different reasons still differ. A field added to bootstrap_intervals is not compared until
    // it is listed here.
    return {static_cast<std::uint64_t>(r.kept), static_cast<std::uint64_t>(r.left_out), r.has_percentile,
            bits(r.percentile_lower), bits(r.percentile_upper), static_cast<std::uint64_t>(r.percentile_note),
            r.has_bca, bits(r.bca_lower), bits(r.bca_upper), static_cast<std::uint64_t>(r.bca_note),
            r.has_constants, bits(r.z0), bits(r.acceleration)};
}

std::vector<std::uint64_t> bits_of(const bootstrap_results& r) {
    std::vector<std::uint64_t> all;
    const auto add = [&](const bootstrap_intervals& i) {
        const std::vector<std::uint64_t> b = bits_of(i);
        all.insert(all.end(), b.begin(), b.end());
    };
    for (const bootstrap_intervals& c : r.category) add(c);
    for (const bootstrap_intervals* i : {&r[overall], &r[gwet_ac1], &r[brennan_prediger], &r[krippendorff_alpha],
                                         &r[percent_agreement], &r[fleiss_subject_weighted], &r[cohen], &r[conger]}) {
        add(*i);
    }
    return all;
}

TEST(SubjectBootstrap, SameSettingsSameBits) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    for (const rater_rows* r : {static_cast<const rater_rows*>(nullptr), &raters}) {
        const agreement_intervals full = table_intervals(counts, r, 90);
        const bootstrap_settings settings{300, 42, 90};
        const bootstrap_results a = subject_bootstrap(counts, r, full, settings);
        const bootstrap_results b = subject_bootstrap(counts, r, full, settings);
        EXPECT_EQ(bits_of(a), bits_of(b));
        EXPECT_TRUE(a[overall].has_percentile);
        EXPECT_TRUE(a[overall].has_bca);
    }
}

TEST(SubjectBootstrap, ReplicatesDependOnSeedAndNumberOnly) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    for (const rater_rows* r : {static_cast<const rater_rows*>(nullptr), &raters}) {
        // The three runs differ from the first in one setting at a time: few in the number of
        // replicates, other in the seed.
        const bootstrap_values many = bootstrap_replicates(counts, r, {200, 42, 95});
        const bootstrap_values few = bootstrap_replicates(counts, r, {50, 42, 95});
        const bootstrap_values other = bootstrap_replicates(counts, r, {200, 43, 95});
        const auto& all = many.replicates[overall_index()];
        // The first 50 of 200 are the 50 of a run of 50.
        EXPECT_EQ(std::vector(all.begin(), all.begin() + 50), few.replicates[overall_index()]);
        // Another seed, other replicates: most of them differ.
        int differ = 0;
        // Compares optionals, so a replicate defined under one seed and undefined under the other
        // counts as differing. Equal values can arise by chance in so small a table, which is why
        // the bound is 150 and not 200.
        for (std::size_t b = 0; b < all.size(); ++b) differ += all[b] != other.replicates[overall_index()][b];
        EXPECT_GT(differ, 150);
    }
}

// The percentile interval of the overall kappa and the left-out count of
// the rare category's kappa, as bootstrap_reference.py computed them.
struct reference_case {
    const char* name;
    // Chooses what is resampled: the 8 rows of ratings when true, the 7 rows of counts when false.
    // The two draw differently, so the same seed gives different intervals, as the first two cases
    // show.
    bool by_raters;
    std::uint64_t seed;
    int replicates;
    // In percent, as the library takes it: 95, not 0.95.
    double level;
    double lower;
    double upper;
    std::int64_t kept;
    // Counts replicates where the kappa of category 3 is undefined, while kept above belongs to
    // the overall kappa.
    std::int64_t rare_left_out;
};

const reference_case reference_cases[] = {
    // bootstrap_reference.py: name, by raters, seed, B, level, lower, upper, kept, rare left out
    {"counts", false, 20240611u, 200, 95, -0.06218258392171436, 0.734065934065934, 200, 74},
    {"raters", true, 20240611u, 200, 95, -0.07302118171683389, 0.7230806084561026, 200, 65},
    {"counts 90", false, 7u, 200, 90, -0.0022206638616175784, 0.6656346749226006, 200, 69},
    {"raters 80", true, 99u, 200, 80, 0.05512172714745062, 0.5884353741496599, 200, 66},
};

TEST(SubjectBootstrap, PercentileOfOverallKappaAsReference) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    for (const reference_case& c : reference_cases) {
        const rater_rows* r = c.by_raters ? &raters : nullptr;
        const agreement_intervals full = table_intervals(counts, r, c.level);
        const bootstrap_results got = subject_bootstrap(counts, r, full, {c.replicates, c.seed, c.level});
        EXPECT_EQ(got.rater_rows_resampled, c.by_raters) << c.name;
        EXPECT_EQ(got.resampled_rows, c.by_raters ? raters.rows.size() : counts.rows.size()) << c.name;
        EXPECT_EQ(got[overall].kept, c.kept) << c.name;
        EXPECT_EQ(got[overall].left_out, c.replicates - c.kept) << c.name;
        ASSERT_TRUE(got[overall].has_percentile) << c.name;
        EXPECT_NEAR(got[overall].percentile_lower, c.lower, 1e-12) << c.name;
        EXPECT_NEAR(got[overall].percentile_upper, c.upper, 1e-12) << c.name;
        // A replicate that misses the rare category has no kappa for it.
        EXPECT_GT(c.rare_left_out, 0) << c.name;
        EXPECT_EQ(got.category[rare].left_out, c.rare_left_out) << c.name;
        EXPECT_EQ(got.category[rare].kept, c.replicates - c.rare_left_out) << c.name;
        EXPECT_EQ(got.category[rare].percentile_note, bootstrap_note::too_many_left_out) << c.name;
        // The common categories are in every replicate.
        EXPECT_EQ(got.category[0].left_out, 0) << c.name;
        EXPECT_EQ(got.category[1].left_out, 0) << c.name;
    }
}

// The jackknife of the overall kappa, as bootstrap_reference.py computed
// it: each row without one of its subjects, weighted by its subjects.
struct count_jackknife {
    std::vector<std::int64_t> counts;
    std::int64_t times;
    double value;
};

const count_jackknife count_jackknife_cases[] = {
    {{0, 2, 0}, 1, 0.3253069781371668},
    {{2, 0, 0}, 1, 0.3402448310197388},
    {{0, 3, 0}, 2, 0.28380758807588075},
    {{1, 1, 1}, 1, 0.461624649859944},
    {{1, 2, 0}, 2, 0.4256972111553785},
    {{2, 1, 0}, 2, 0.43248031496062994},
    {{3, 0, 0}, 3, 0.3090849673202614},
};

struct rater_jackknife {
    // One cell for each rating given, as rater and category, both from 0. A missing rating has no
    // cell: the ninth subject, coded 1, 0, 1, is {0, 0}, {2, 0}.
    std::vector<rater_cell> cells;
    std::int64_t times;
    double value;
};

// The overall kappa sees only counts, so rows that differ just in who gave which rating share a
// value. The row {1, 2, 0} with times 2 among the cases of counts appears here as two rows with
// times 1, both 0.4256972111553785.
const rater_jackknife rater_jackknife_cases[] = {
    {{{0, 0}, {2, 0}}, 1, 0.3402448310197388},
    {{{0, 1}, {1, 1}}, 1, 0.3253069781371668},
    {{{0, 0}, {1, 0}, {2, 0}}, 3, 0.3090849673202614},
    {{{0, 0}, {1, 0}, {2, 1}}, 2, 0.43248031496062994},
    {{{0, 0}, {1, 1}, {2, 1}}, 1, 0.4256972111553785},
    {{{0, 0}, {1, 1}, {2, 2}}, 1, 0.461624649859944},
    {{{0, 1}, {1, 1}, {2, 0}}, 1, 0.4256972111553785},
    {{{0, 1}, {1, 1}, {2, 1}}, 2, 0.28380758807588075},
};

TEST(SubjectBootstrap, JackknifeOverRowsOfCountsAsReference) {
    const folded_rows counts = table_counts();
    const bootstrap_values got = bootstrap_replicates(counts, nullptr, {10, 1, 95});
    ASSERT_EQ(got.leave_one_out.times.size(), counts.rows.size());
    ASSERT_EQ(counts.rows.size(), std::size(count_jackknife_cases));
    for (std::size_t i = 0; i < counts.rows.size(); ++i) {
        const count_jackknife& c = count_jackknife_cases[i];
        const leave_one_out_value v = jackknife_value(got.leave_one_out, overall_index(), i);
        EXPECT_EQ(counts_of(counts, counts.rows[i]), c.counts) << "row " << i;
        EXPECT_EQ(v.times, c.times) << "row " << i;
        ASSERT_TRUE(v.value.has_value()) << "row " << i;
        EXPECT_NEAR(*v.value, c.value, 1e-12) << "row " << i;
    }
}

TEST(SubjectBootstrap, JackknifeOverRowsOfRatingsAsReference) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    const bootstrap_values got = bootstrap_replicates(counts, &raters, {10, 1, 95});
    ASSERT_EQ(got.leave_one_out.times.size(), raters.rows.size());
    ASSERT_EQ(raters.rows.size(), std::size(rater_jackknife_cases));
    for (std::size_t i = 0; i < raters.rows.size(); ++i) {
        const rater_jackknife& c = rater_jackknife_cases[i];
        const leave_one_out_value v = jackknife_value(got.leave_one_out, overall_index(), i);
        const auto cells = cells_of(raters, raters.rows[i]);
        ASSERT_EQ(cells.size(), c.cells.size()) << "row " << i;
        for (std::size_t g = 0; g < cells.size(); ++g) {
            EXPECT_EQ(cells[g].rater, c.cells[g].rater) << "row " << i;
            EXPECT_EQ(cells[g].category, c.cells[g].category) << "row " << i;
        }
        EXPECT_EQ(v.times, c.times) << "row " << i;
        ASSERT_TRUE(v.value.has_value()) << "row " << i;
        EXPECT_NEAR(*v.value, c.value, 1e-12) << "row " << i;
    }
}

// The counts with new multiplicities fold as their subjects do.
TEST(SubjectBootstrap, RowsWithNewTimesAsTheirSubjectsFold) {
    const std::vector<std::vector<std::int32_t>> rows = {
        {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 3}, {1, 0, 2}, {0, 2, 1}, {0, 0, 1}};
    const folded_rows base = fold_rows(rows, 3);
    // Each list holds one multiplicity for each row of base. {3, 0, 0, 2, 0, 0, 1} means 6
    // subjects in 3 rows, and the last list leaves no subject at all, which must give the same
    // empty table as folding nothing.
    const std::vector<std::vector<std::int64_t>> cases = {
        {1, 1, 1, 1, 1, 1, 1}, {3, 0, 0, 2, 0, 0, 1}, {0, 4, 0, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0, 0},
        {2, 0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0}};
    for (const auto& times : cases) {
        std::vector<std::vector<std::int32_t>> subjects;
        for (std::size_t r = 0; r < base.rows.size(); ++r) {
            // The pattern is read from base and not from the literal above, because folding may
            // reorder rows: the sixth subject of the 12-subject table comes out first. times[r]
            // therefore belongs to base.rows[r].
            const std::vector<std::int64_t> c = counts_of(base, base.rows[r]);
            // A multiplicity of 0 adds no subject, so the expected table has no such row, and
            // with_times must drop it too.
            for (std::int64_t t = 0; t < times[r]; ++t) subjects.push_back(std::vector<std::int32_t>(c.begin(), c.end()));
        }
        const folded_rows expected = fold_rows(subjects, 3);
        const folded_rows got = with_times(base, times);
        std::string what = "times";
        for (const std::int64_t t : times) what += " " + std::to_string(t);
        EXPECT_EQ(got.subjects, expected.subjects) << what;
        // The totals must follow the new multiplicities; values carried over from base would be
        // wrong for every list but the first.
        EXPECT_EQ(got.total, expected.total) << what;
        EXPECT_EQ(got.category_total, expected.category_total) << what;
        EXPECT_EQ(got.paired_subjects, expected.paired_subjects) << what;
        EXPECT_EQ(got.single_subjects, expected.single_subjects) << what;
        EXPECT_EQ(got.paired_unanimous, expected.paired_unanimous) << what;
        ASSERT_EQ(got.rows.size(), expected.rows.size()) << what;
        for (std::size_t r = 0; r < got.rows.size(); ++r) {
            EXPECT_EQ(counts_of(got, got.rows[r]), counts_of(expected, expected.rows[r])) << what << " row " << r;
            EXPECT_EQ(got.rows[r].times, expected.rows[r].times) << what << " row " << r;
            EXPECT_EQ(got.rows[r].ratings, expected.rows[r].ratings) << what << " row " << r;
            EXPECT_EQ(got.rows[r].squares, expected.rows[r].squares) << what << " row " << r;
        }
    }
}

TEST(SubjectBootstrap, RatingsMapToTheirRowsOfCounts) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    // Gives, for each row of ratings, the index of the row of counts its subjects fall in. Several
    // rows of ratings may share one index.
    const std::vector<std::size_t> row_of = count_rows_of(counts, raters);
    ASSERT_EQ(row_of.size(), raters.rows.size());
    for (std::size_t i = 0; i < raters.rows.size(); ++i) {
        std::vector<std::int64_t> c(categories, 0);
        for (const rater_cell& cell : cells_of(raters, raters.rows[i])) ++c[static_cast<std::size_t>(cell.category)];
        EXPECT_EQ(counts_of(counts, counts.rows[row_of[i]]), c) << "row " << i;
    }
    // Counts of other subjects than the raters': refused.
    std::vector<std::vector<std::int32_t>> fewer;
    // Takes each row once and so loses the multiplicities: the patterns are the same, but there
    // are 7 subjects instead of 12. Matching patterns alone must not be enough to be accepted.
    for (const folded_row& row : counts.rows) {
        const std::vector<std::int64_t> c = counts_of(counts, row);
        fewer.push_back(std::vector<std::int32_t>(c.begin(), c.end()));
    }
    EXPECT_THROW(count_rows_of(fold_rows(fewer, categories), raters), std::invalid_argument);
    // Adds a pattern that no subject of the raters has, so the mismatch is now in the rows as well
    // as in their multiplicities.
    fewer.push_back({0, 0, 2});
    EXPECT_THROW(count_rows_of(fold_rows(fewer, categories), raters), std::invalid_argument);
}

TEST(SubjectBootstrap, RaterCoefficientsOnlyWithRaters) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    const bootstrap_results without = subject_bootstrap(counts, nullptr, table_intervals(counts, nullptr, 90), {100, 5, 90});
    EXPECT_EQ(without[conger].percentile_note, bootstrap_note::estimate_undefined);
    EXPECT_EQ(without[cohen].percentile_note, bootstrap_note::estimate_undefined);
    const bootstrap_results with = subject_bootstrap(counts, &raters, table_intervals(counts, &raters, 90), {100, 5, 90});
    // Three raters: Conger's kappa, in every replicate; no Cohen's kappa.
    EXPECT_EQ(with[conger].kept, 100);
    EXPECT_TRUE(with[conger].has_percentile);
    EXPECT_EQ(with[cohen].percentile_note, bootstrap_note::estimate_undefined);
}

// The categories' kappas that the run does not show (two categories
// without --json) are not resampled; the other estimates keep their bits.
TEST(SubjectBootstrap, CategoriesNotShownAreNotResampled) {
    const folded_rows counts = fold_rows({{2, 1}, {1, 2}, {3, 0}, {0, 3}, {2, 1}, {3, 0}, {1, 1}}, 2);
    const agreement_intervals full = table_intervals(counts, nullptr, 90);
    const bootstrap_results shown = subject_bootstrap(counts, nullptr, full, {200, 8, 90, true});
    const bootstrap_results hidden = subject_bootstrap(counts, nullptr, full, {200, 8, 90, false});
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(shown.category[j].has_percentile) << "category " << j;
        EXPECT_EQ(hidden.category[j].percentile_note, bootstrap_note::estimate_undefined) << "category " << j;
        EXPECT_EQ(hidden.category[j].left_out, shown.category[j].left_out) << "category " << j;
    }
    bootstrap_results without_categories = shown;
    without_categories.category = hidden.category;
    EXPECT_EQ(bits_of(hidden), bits_of(without_categories));
}

// Past 25 raters Cohen's and Conger's kappas are undefined, and the rows of
// counts are resampled, as if the raters were not known: the same bits.
TEST(SubjectBootstrap, MoreThanTwentyFiveRatersResampleTheCounts) {
    constexpr int crowd = 26;
    std::vector<std::int16_t> crowd_codes;
    std::vector<std::vector<std::int32_t>> rows;
    for (int s = 0; s < 15; ++s) {
        std::vector<std::int32_t> counts(2, 0);
        for (int g = 0; g < crowd; ++g) {
            const auto code = static_cast<std::int16_t>((s * 7 + g * g) % 5 == 0 ? 2 : 1);
            crowd_codes.push_back(code);
            ++counts[static_cast<std::size_t>(code - 1)];
        }
        rows.push_back(counts);
    }
    const folded_rows counts = fold_rows(rows, 2);
    const rater_rows raters = rater_rows_of_codes(crowd_codes, std::vector<std::int64_t>(15, 1), crowd, 2);
    const agreement_intervals full = table_intervals(counts, &raters, 95);
    const bootstrap_results with = subject_bootstrap(counts, &raters, full, {200, 4, 95});
    const bootstrap_results without = subject_bootstrap(counts, nullptr, full, {200, 4, 95});
    EXPECT_FALSE(with.rater_rows_resampled);
    EXPECT_EQ(with.resampled_rows, counts.rows.size());
    EXPECT_EQ(bits_of(with), bits_of(without));
    EXPECT_EQ(with[conger].percentile_note, bootstrap_note::estimate_undefined);
}

// A kappa of a category that holds no rating, or every rating, is 0 / 0:
// undefined in the table and in a replicate, whatever value is shown; so
// is every kappa of a table without a subject of two ratings.
struct degenerate_case {
    const char* name;
    std::vector<std::vector<std::int32_t>> rows;
    int categories;
    // Holds one entry more than there are categories. The position in this list is also the
    // position in the list of estimates.
    std::vector<bool> defined;  // each category's kappa, then the overall kappa
};

const degenerate_case degenerate_cases[] = {
    {"one category of two", {{2, 0}, {3, 0}, {1, 0}}, 2, {false, false, false}},
    {"third category unused", {{2, 1, 0}, {1, 2, 0}, {3, 0, 0}}, 3, {true, true, false, true}},
    {"every category used", {{2, 1, 0}, {1, 1, 1}, {0, 0, 2}}, 3, {true, true, true, true}},
    // No subject with two ratings: no pair to agree, 0 / 0 for every kappa.
    {"every subject one rating", {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}}, 3, {false, false, false, false}},
};

TEST(SubjectBootstrap, KappaOfAnEmptyOrFullCategoryUndefined) {
    for (const degenerate_case& c : degenerate_cases) {
        const folded_rows counts = fold_rows(c.rows, c.categories);
        // The definedness is checked along two paths, the estimates read back from the finished
        // intervals and those computed from the table, because the bootstrap needs both to agree
        // on what is undefined.
        const std::vector<std::optional<double>> recorded = recorded_estimates(table_intervals(counts, nullptr, 95));
        const std::vector<std::optional<double>> computed = table_estimates(counts, nullptr, 95);
        // Runs over the category kappas and the overall kappa only; the estimates after them are
        // not checked here.
        for (std::size_t j = 0; j < c.defined.size(); ++j) {
            EXPECT_EQ(recorded[j].has_value(), c.defined[j]) << c.name << " estimate " << j;
            EXPECT_EQ(computed[j].has_value(), c.defined[j]) << c.name << " estimate " << j;
        }
    }
}

// Many distinct rows: the jackknife is computed over all of them, and
// each of its values is that of the table without one subject of the row.
TEST(SubjectBootstrap, JackknifeOverManyRows) {
    std::vector<std::vector<std::int32_t>> rows;
    for (std::int32_t i = 0; i < 2500; ++i) rows.push_back({1 + i % 7, 1 + i / 7});
    for (std::int32_t i = 0; i < 300; ++i) rows.push_back({1 + i % 5, 1 + i % 3});  // rows of several subjects
    const folded_rows counts = fold_rows(rows, 2);
    ASSERT_GT(counts.rows.size(), 2000u);
    const bootstrap_results got = subject_bootstrap(counts, nullptr, table_intervals(counts, nullptr, 80), {20, 3, 80});
    EXPECT_TRUE(got[overall].has_constants);  // the jackknife's acceleration was reached
    EXPECT_TRUE(got[overall].has_percentile);
    EXPECT_TRUE(got[overall].has_bca) << bootstrap_note_text(got[overall].bca_note);
    const bootstrap_values values = bootstrap_replicates(counts, nullptr, {1, 3, 80});
    ASSERT_EQ(values.leave_one_out.times.size(), counts.rows.size());
    std::vector<std::int64_t> times;
    for (const folded_row& row : counts.rows) times.push_back(row.times);
    for (std::size_t i = 0; i < counts.rows.size(); i += 97) {
        std::vector<std::int64_t> fewer = times;
        --fewer[i];
        const std::vector<std::optional<double>> expected = table_estimates(with_times(counts, fewer), nullptr, 80);
        const leave_one_out_value v = jackknife_value(values.leave_one_out, overall_index(), i);
        EXPECT_EQ(v.times, times[i]) << "row " << i;
        ASSERT_TRUE(v.value && expected[overall_index()]) << "row " << i;
        EXPECT_NEAR(*v.value, *expected[overall_index()], 1e-12) << "row " << i;
    }
}

// The acceleration of estimate e's jackknife values, summed row by row in
// extended precision.
double extended_acceleration(const leave_one_out_values& v, std::size_t e) {
    long double weight = 0;
    long double weighted = 0;
    for (std::size_t i = 0; i < v.times.size(); ++i) {
        const leave_one_out_value value = jackknife_value(v, e, i);
        weight += static_cast<long double>(value.times);
        weighted += static_cast<long double>(value.times) * static_cast<long double>(value.value.value());
    }
    const long double mean = weighted / weight;
    long double squares = 0;
    long double cubes = 0;
    for (std::size_t i = 0; i < v.times.size(); ++i) {
        const leave_one_out_value value = jackknife_value(v, e, i);
        const long double d = mean - static_cast<long double>(value.value.value());
        squares += static_cast<long double>(value.times) * d * d;
        cubes += static_cast<long double>(value.times) * d * d * d;
    }
    return static_cast<double>(cubes / (6 * squares * std::sqrt(squares)));
}

// Past many_category_rows a category's mean and acceleration are summed
// over its own rows and each group's other rows at once: within 1e-12 of
// the same sums in extended precision, and the same BCa limits as the sums
// row by row. Those carry the rounding of thousands of terms (up to 5e-11
// relative here), the grouped sums that of the few rows that are not a
// group's.
TEST(SubjectBootstrap, GroupedAccelerationAsRowByRow) {
    constexpr int k = 300;
    std::mt19937_64 g(2027u);
    std::uniform_int_distribution<int> category(0, k - 1);
    std::vector<std::vector<std::int32_t>> rows;
    for (int s = 0; s < 3600; ++s) {
        // 2, 3 or 4 ratings: three groups of rows.
        std::vector<std::int32_t> row(k, 0);
        for (int r = 0; r < 2 + s % 3; ++r) ++row[static_cast<std::size_t>(category(g))];
        rows.push_back(row);
        if (s % 7 == 0) rows.push_back(row);  // rows of two subjects
    }
    const folded_rows counts = fold_rows(rows, k);
    ASSERT_GT(k * counts.rows.size(), many_category_rows);
    const bootstrap_values values = bootstrap_replicates(counts, nullptr, {200, 11, 95});
    ASSERT_EQ(values.leave_one_out.group_times.size(), 3u);
    int accelerations = 0;
    int limits = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(k); ++j) {
        if (!values.kept[j]) continue;
        jackknife_shared shared;
        const jackknife_column grouped = jackknife_of(values.leave_one_out, j, shared);
        ASSERT_EQ(grouped.group_weight.size(), 3u);
        jackknife_column by_row = grouped;
        by_row.group_weight = {};
        const bootstrap_intervals got = bootstrap_interval(*values.estimates[j], values.replicates[j], grouped, 95);
        const bootstrap_intervals expected = bootstrap_interval(*values.estimates[j], values.replicates[j], by_row, 95);
        ASSERT_EQ(got.has_constants, expected.has_constants) << "category " << j;
        if (!expected.has_constants) continue;
        ++accelerations;
        const double reference = extended_acceleration(values.leave_one_out, j);
        EXPECT_NEAR(got.acceleration, reference, 1e-12 * std::fabs(reference)) << "category " << j;
        EXPECT_NEAR(expected.acceleration, reference, 1e-10 * std::fabs(reference)) << "category " << j;
        EXPECT_EQ(got.has_bca, expected.has_bca) << "category " << j;
        if (!expected.has_bca) continue;
        ++limits;
        EXPECT_EQ(got.bca_lower, expected.bca_lower) << "category " << j;
        EXPECT_EQ(got.bca_upper, expected.bca_upper) << "category " << j;
    }
    EXPECT_GT(accelerations, k / 2);
    EXPECT_GT(limits, k / 2);
}

// Each replicate's values are those of the whole functions on the rows it
// drew, and the table's own are those of the interval section, to the bit.
TEST(SubjectBootstrap, ReplicatesAsTheWholeFunctionsOnTheirDraws) {
    const folded_rows counts = table_counts();
    const rater_rows raters = table_raters();
    const std::vector<std::size_t> count_row = count_rows_of(counts, raters);
    for (const rater_rows* r : {static_cast<const rater_rows*>(nullptr), &raters}) {
        const bootstrap_values got = bootstrap_replicates(counts, r, {40, 11, 95});
        const std::vector<std::optional<double>> recorded = recorded_estimates(table_intervals(counts, r, 95));
        ASSERT_EQ(got.estimates.size(), recorded.size());
        for (std::size_t e = 0; e < recorded.size(); ++e) {
            ASSERT_EQ(got.estimates[e].has_value(), recorded[e].has_value()) << "estimate " << e;
            if (recorded[e]) {
                EXPECT_EQ(std::memcmp(&*got.estimates[e], &*recorded[e], sizeof(double)), 0) << "estimate " << e;
            }
        }
        std::vector<std::int64_t> times;
        if (r == nullptr) {
            for (const folded_row& row : counts.rows) times.push_back(row.times);
        } else {
            for (const rater_row& row : raters.rows) times.push_back(row.times);
        }
        int defined = 0;
        std::vector<std::int64_t> undefined(recorded.size(), 0);
        for (std::size_t b = 0; b < 40; ++b) {
            xoshiro256ss g = replicate_stream(11, b);
            const std::vector<std::int64_t> drawn = resample_times(g, times);
            std::vector<std::int64_t> count_times = drawn;
            if (r != nullptr) {
                count_times.assign(counts.rows.size(), 0);
                for (std::size_t i = 0; i < drawn.size(); ++i) count_times[count_row[i]] += drawn[i];
            }
            const rater_rows drawn_raters = with_times(raters, drawn);
            const std::vector<std::optional<double>> expected =
                table_estimates(with_times(counts, count_times), r != nullptr ? &drawn_raters : nullptr, 95);
            for (std::size_t e = 0; e < expected.size(); ++e) {
                if (!expected[e]) ++undefined[e];
                // An estimate the table leaves undefined keeps only its count of undefined replicates.
                ASSERT_EQ(got.kept[e], recorded[e].has_value()) << "estimate " << e;
                if (!got.kept[e]) {
                    ASSERT_FALSE(expected[e].has_value()) << "replicate " << b << " estimate " << e;
                    continue;
                }
                const std::optional<double> v =
                    std::isfinite(got.replicates[e][b]) ? std::optional<double>(got.replicates[e][b]) : std::nullopt;
                ASSERT_EQ(v.has_value(), expected[e].has_value()) << "replicate " << b << " estimate " << e;
                if (v) {
                    EXPECT_EQ(std::memcmp(&*v, &*expected[e], sizeof(double)), 0) << "replicate " << b << " estimate " << e;
                    ++defined;
                }
            }
        }
        EXPECT_GT(defined, 40 * 8);
        EXPECT_EQ(got.undefined, undefined);
    }
}

}  // namespace
