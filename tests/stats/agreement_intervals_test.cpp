// SPDX-License-Identifier: Apache-2.0
// The linearized standard errors and intervals of the kappas and of the
// other coefficients. Expected values are published ones, or come from an
// independent script that evaluates the formulas at 40 digits (the kappa's
// gradient there by numerical differentiation); the script's values are
// given to 12 digits.
#include "stats/agreement_intervals.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stats/kappa.h"
#include "stats/folded_rows.h"
#include "stats/other_coefficients.h"
#include "support/count_matrix.h"
#include "support/dense_counts.h"
#include "support/table_estimates.h"

namespace {

using enum bootstrap_estimate;  // the estimates of the list by name

using rows_t = std::vector<std::vector<int>>;

// Fleiss (1971), table 1: 30 patients, 6 psychiatrists, 5 diagnoses
// (depression, personality disorder, schizophrenia, neurosis, other); the
// diagnoses data of R's irr package as counts per subject.
const rows_t fleiss_diagnoses = {
    {0, 0, 0, 6, 0}, {0, 3, 0, 0, 3}, {0, 1, 4, 0, 1}, {0, 0, 0, 0, 6}, {0, 3, 0, 3, 0},
    {2, 0, 4, 0, 0}, {0, 0, 4, 0, 2}, {2, 0, 3, 1, 0}, {2, 0, 0, 4, 0}, {0, 0, 0, 0, 6},
    {1, 0, 0, 5, 0}, {1, 1, 0, 4, 0}, {0, 3, 3, 0, 0}, {1, 0, 0, 5, 0}, {0, 2, 0, 3, 1},
    {0, 0, 5, 0, 1}, {3, 0, 0, 1, 2}, {5, 1, 0, 0, 0}, {0, 2, 0, 4, 0}, {1, 0, 2, 0, 3},
    {0, 0, 0, 0, 6}, {0, 1, 0, 5, 0}, {0, 2, 0, 1, 3}, {2, 0, 0, 4, 0}, {1, 0, 0, 4, 1},
    {0, 5, 0, 1, 0}, {4, 0, 0, 0, 2}, {0, 2, 0, 4, 0}, {1, 0, 5, 0, 0}, {0, 0, 0, 0, 6}};

// Krippendorff's reliability data: 4 observers, 12 units, values 1 to 5,
// with missing values (3, 4 or 2 ratings, the last unit only 1); the
// cac.raw4raters data of R's irrCAC package as counts per unit.
const rows_t krippendorff_units = {
    {3, 0, 0, 0, 0}, {0, 3, 1, 0, 0}, {0, 0, 4, 0, 0}, {0, 0, 4, 0, 0},
    {0, 4, 0, 0, 0}, {1, 1, 1, 1, 0}, {0, 0, 0, 4, 0}, {3, 1, 0, 0, 0},
    {0, 4, 0, 0, 0}, {0, 0, 0, 0, 3}, {2, 0, 0, 0, 0}, {0, 0, 1, 0, 0}};

// Two or three ratings per subject (the unequal case of the kappa tests).
const rows_t two_or_three = {{3, 0, 0}, {1, 1, 0}, {0, 3, 0}, {0, 1, 2}, {2, 0, 0},
                             {0, 0, 3}, {0, 2, 0}, {2, 1, 0}, {0, 1, 2}, {0, 2, 0}};

struct computed {
    kappa_results classic;
    agreement_intervals intervals;
};

// The classic statistics and the intervals of `rows`, at `level`.
void compute(computed& c, const rows_t& rows, double level = 95) {
    const count_matrix m = count_matrix_of(rows);
    c.classic = compute_kappa(m.counts.rows, m.n_categories);
    ASSERT_EQ(c.classic.status, kappa_status::defined);
    c.intervals = compute_agreement_intervals(fold_rows(m.counts.rows, m.n_categories), c.classic, level);
}

// An estimate's value, standard error and interval to `tolerance`.
void expect_estimate(const estimate& e, double value, double se, double lower, double upper, double tolerance,
                     const char* what) {
    ASSERT_TRUE(e.has_value) << what;
    ASSERT_TRUE(e.has_se) << what;
    EXPECT_NEAR(e.value, value, tolerance) << what;
    EXPECT_NEAR(e.se, se, tolerance) << what;
    EXPECT_NEAR(e.lower, lower, tolerance) << what;
    EXPECT_NEAR(e.upper, upper, tolerance) << what;
}

TEST(KappaIntervals, FleissDiagnosesPublishedValues) {
    computed c;
    compute(c, fleiss_diagnoses);
    const int k = 5;
    // Fleiss (1971): kappa 0.430, per category 0.245, 0.245, 0.520, 0.471,
    // 0.566; the null standard error 0.0244 (irr: z = 17.65).
    EXPECT_NEAR(c.classic.kappa[k], 0.430, 5e-4);
    EXPECT_NEAR(c.classic.se0[k], 0.0244, 5e-5);
    const double fleiss_kappas[] = {0.245, 0.245, 0.520, 0.471, 0.566};
    for (int j = 0; j < k; ++j) EXPECT_NEAR(c.classic.kappa[j], fleiss_kappas[j], 5e-4) << j;
    // The linearized standard error without the finite-population factor.
    EXPECT_NEAR(c.intervals[overall].se, 0.0542, 5e-5);
    EXPECT_NE(c.intervals[overall].se, c.classic.se0[k]);
    EXPECT_EQ(c.intervals[overall].df, 29);
    // Centred on the kappa in double (the script's 0.430244520060), with
    // the stored float of the results section kept beside it.
    EXPECT_NEAR(c.intervals[overall].value, 0.430244520060, 1e-12);
    EXPECT_NE(c.intervals[overall].value, static_cast<double>(c.classic.kappa[k]));
    EXPECT_EQ(c.intervals.overall_classic, static_cast<double>(c.classic.kappa[k]));
}

TEST(KappaIntervals, FleissFirstFifteenSubjectsPublishedValues) {
    computed c;
    compute(c, rows_t(fleiss_diagnoses.begin(), fleiss_diagnoses.begin() + 15));
    const estimate& e = c.intervals[overall];
    EXPECT_NEAR(e.value, 0.414, 5e-4);
    EXPECT_NEAR(e.se, 0.0812, 5e-5);
    EXPECT_EQ(e.df, 14);
    EXPECT_NEAR(e.lower, 0.240, 5e-4);
    EXPECT_NEAR(e.upper, 0.588, 5e-4);
}

// The script's values; an interval's centre is the kappa in double.
struct category_case {
    double value;
    double se;
    double lower;
    double upper;
};

void expect_categories(const computed& c, const std::vector<category_case>& expected) {
    ASSERT_EQ(c.intervals.category.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
        const estimate& e = c.intervals.category[j];
        ASSERT_TRUE(e.has_se) << "category " << j + 1;
        EXPECT_NEAR(e.value, expected[j].value, 1e-11) << "category " << j + 1;
        EXPECT_EQ(c.intervals.category_classic[j], static_cast<double>(c.classic.kappa[j])) << "category " << j + 1;
        EXPECT_NEAR(e.se, expected[j].se, 1e-11) << "category " << j + 1;
        EXPECT_NEAR(e.lower, expected[j].lower, 1e-11) << "category " << j + 1;
        EXPECT_NEAR(e.upper, expected[j].upper, 1e-11) << "category " << j + 1;
    }
}

TEST(KappaIntervals, FleissDiagnosesPerCategory) {
    computed c;
    compute(c, fleiss_diagnoses);
    EXPECT_NEAR(c.intervals[overall].se, 0.0541989355153, 1e-12);
    EXPECT_NEAR(c.intervals[overall].lower, 0.319395250572, 1e-11);
    EXPECT_NEAR(c.intervals[overall].upper, 0.541093789548, 1e-11);
    expect_categories(c, {{0.244755244755, 0.10526740653, 0.0294592245703, 0.46005126494},
                          {0.244755244755, 0.0985179560671, 0.0432634007246, 0.446247088786},
                          {0.52, 0.0724126108278, 0.371899581871, 0.668100418129},
                          {0.471127272727, 0.0745623897294, 0.318630063064, 0.62362448239},
                          {0.566117806824, 0.127508628543, 0.305333380101, 0.826902233547}});
}

TEST(KappaIntervals, UnequalNumbersOfRatings) {
    computed c;
    compute(c, two_or_three);
    expect_estimate(c.intervals[overall], 0.522058823529, 0.186066067681, 0.10114813577, 0.942969511288, 1e-11,
                    "overall");
    expect_categories(c, {{0.657696759259, 0.218453987955, 0.163519505665, 1},
                          {0.359848484848, 0.259193825314, -0.226488683639, 0.946185653335},
                          {0.576441102757, 0.2259676504, 0.065266763844, 1}});
}

TEST(KappaIntervals, UnequalNumbersWithOneRatingAndAnUnanimousCategory) {
    computed c;
    compute(c, krippendorff_units);
    EXPECT_NEAR(c.intervals[overall].se, 0.148273707438, 1e-11);
    EXPECT_NEAR(c.intervals[overall].value, 0.727434871906, 1e-11);
    EXPECT_NEAR(c.intervals[overall].lower, 0.401086642203, 1e-11);
    EXPECT_EQ(c.intervals[overall].upper, 1);
    // Category 5 is used by one unit only, unanimously: kappa 1, se 0.
    ASSERT_EQ(c.classic.kappa[4], 1.0f);
    const estimate& five = c.intervals.category[4];
    ASSERT_TRUE(five.has_se);
    EXPECT_EQ(five.se, 0);
    EXPECT_EQ(five.note, estimate_note::zero_width);
    EXPECT_EQ(five.lower, 1);
    EXPECT_EQ(five.upper, 1);
    c.intervals.category.pop_back();
    expect_categories(c, {{0.698096264368, 0.172503320598, 0.318419015666, 1},
                          {0.641696665404, 0.18502340896, 0.234462888014, 1},
                          {0.736520376176, 0.190443514595, 0.317357026717, 1},
                          {0.758477011494, 0.271457913766, 0.161002171705, 1}});
}

TEST(KappaIntervals, TwoCategoriesGiveTheOverallErrorForEach) {
    computed c;
    compute(c, {{2, 0}, {2, 0}, {2, 0}, {1, 2}, {1, 1}, {0, 3}, {0, 2}, {3, 1}, {0, 2}, {1, 1}, {2, 1}});
    ASSERT_EQ(c.intervals.category.size(), 2u);
    EXPECT_NEAR(c.intervals.category[0].se, c.intervals[overall].se, 1e-14);
    EXPECT_NEAR(c.intervals.category[1].se, c.intervals[overall].se, 1e-14);
    EXPECT_GT(c.intervals[overall].se, 0);
}

TEST(KappaIntervals, FullAgreementGivesZeroWidth) {
    computed c;
    compute(c, {{4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {0, 0, 4}, {0, 0, 4},
                {0, 0, 4}});
    for (const estimate* e : {&c.intervals.category[0], &c.intervals.category[1], &c.intervals.category[2],
                              &c.intervals[overall], &c.intervals[gwet_ac1], &c.intervals[brennan_prediger],
                              &c.intervals[krippendorff_alpha]}) {
        ASSERT_TRUE(e->has_se);
        EXPECT_EQ(e->value, 1);
        EXPECT_EQ(e->se, 0);
        EXPECT_EQ(e->lower, 1);
        EXPECT_EQ(e->upper, 1);
        EXPECT_EQ(e->note, estimate_note::zero_width);
    }
}

// A category's kappa rated by fewer than 32 subjects (the coverage
// benchmark's S, 31.38) is marked on its interval; the count is of
// subjects, not ratings, and a category nobody used has no interval to mark.
TEST(KappaIntervals, FewSubjectsRatingACategoryAreMarked) {
    struct few_case {
        int rating_subjects;  // subjects with one rating in category 2 (of 3)
        int ratings_each;     // their ratings in it
        bool marked;
    };
    const few_case cases[] = {{31, 1, true}, {32, 1, false}, {31, 3, true}, {40, 2, false}, {5, 1, true}};
    for (const few_case& fc : cases) {
        rows_t rows;
        for (int i = 0; i < 100 - fc.rating_subjects; ++i) rows.push_back({4, 0, 0});
        for (int i = 0; i < fc.rating_subjects; ++i) rows.push_back({4 - fc.ratings_each, fc.ratings_each, 0});
        computed c;
        compute(c, rows);
        ASSERT_TRUE(c.intervals.category[1].has_se);
        EXPECT_EQ(c.intervals.category[1].few_subjects, fc.marked) << fc.rating_subjects << " " << fc.ratings_each;
        EXPECT_FALSE(c.intervals.category[0].few_subjects);
        EXPECT_FALSE(c.intervals.category[2].few_subjects);  // nobody used it
        EXPECT_FALSE(c.intervals.category[2].has_se);
        const std::vector<std::string_view> texts = note_texts(c.intervals.category[1]);
        EXPECT_EQ(!texts.empty() && texts.back() == few_subjects_text(), fc.marked);
    }
}

// With two categories each category's kappa is the overall kappa, whose
// line alone the report shows: it carries the rarer category's mark.
TEST(KappaIntervals, TwoCategoriesMarkTheOverallKappa) {
    for (const auto& [rating_subjects, marked] : {std::pair{10, true}, std::pair{31, true}, std::pair{32, false}}) {
        rows_t rows;
        for (int i = 0; i < 100 - rating_subjects; ++i) rows.push_back({3, 0});
        for (int i = 0; i < rating_subjects; ++i) rows.push_back({1, 2});
        computed c;
        compute(c, rows);
        EXPECT_EQ(c.intervals.category[1].few_subjects, marked) << rating_subjects;
        EXPECT_FALSE(c.intervals.category[0].few_subjects);
        EXPECT_EQ(c.intervals[overall].few_subjects, marked) << rating_subjects;
    }
}

TEST(KappaIntervals, IdenticalSubjectsGiveZeroWidthBelowChance) {
    computed c;
    compute(c, rows_t(10, {2, 2, 0}));
    const estimate& e = c.intervals[overall];
    ASSERT_TRUE(e.has_se);
    EXPECT_FLOAT_EQ(static_cast<float>(e.value), -1.0f / 3);
    EXPECT_EQ(e.se, 0);
    EXPECT_EQ(e.note, estimate_note::zero_width);
    EXPECT_EQ(e.lower, e.value);
    EXPECT_EQ(e.upper, e.value);
    EXPECT_EQ(c.intervals.category[2].note, estimate_note::unused_category);
    // One distinct row: every standard error is exactly 0.
    EXPECT_EQ(c.intervals[gwet_ac1].se, 0);
    EXPECT_EQ(c.intervals[brennan_prediger].se, 0);
    EXPECT_EQ(c.intervals[krippendorff_alpha].se, 0);
}

TEST(KappaIntervals, UnusedCategoryHasNoInterval) {
    computed c;
    compute(c, {{4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {1, 3, 0}, {2, 2, 0}, {0, 4, 0}, {2, 2, 0}, {1, 3, 0}, {4, 0, 0},
                {3, 1, 0}});
    const estimate& unused = c.intervals.category[2];
    EXPECT_TRUE(unused.has_value);
    EXPECT_EQ(unused.value, 0);
    EXPECT_FALSE(unused.has_se);
    EXPECT_EQ(unused.note, estimate_note::unused_category);
    EXPECT_TRUE(c.intervals.category[0].has_se);
    // The other two categories are the same table read both ways.
    EXPECT_NEAR(c.intervals.category[0].se, c.intervals.category[1].se, 1e-14);
    EXPECT_NEAR(c.intervals.category[0].se, c.intervals[overall].se, 1e-14);
}

TEST(KappaIntervals, LevelWidensTheInterval) {
    computed c90, c999;
    compute(c90, fleiss_diagnoses, 90);
    compute(c999, fleiss_diagnoses, 99.9);
    const double centre = c90.intervals[overall].value;
    const double se = 0.0541989355153;
    EXPECT_NEAR(c90.intervals[overall].upper - centre, 1.69912702653 * se, 1e-10);
    EXPECT_NEAR(centre - c999.intervals[overall].lower, 3.65940501947 * se, 1e-10);
    EXPECT_EQ(c90.intervals.level, 90);
}

// Gwet's AC1 and Brennan-Prediger on Krippendorff's units as irrCAC
// documents them: AC1 0.77544 (se 0.14295, interval 0.461 to 1) and
// Brennan-Prediger 0.77273 (se 0.14472, interval 0.454 to 1); alpha 0.743
// is Krippendorff's own value for these data.
TEST(OtherCoefficients, KrippendorffUnitsPublishedValues) {
    computed c;
    compute(c, krippendorff_units);
    const agreement_intervals& r = c.intervals;
    expect_estimate(r[gwet_ac1], 0.77544, 0.14295, 0.461, 1, 5e-4, "AC1");
    expect_estimate(r[brennan_prediger], 0.77273, 0.14472, 0.454, 1, 5e-4, "Brennan-Prediger");
    EXPECT_NEAR(r[krippendorff_alpha].value, 0.743, 5e-4);
    // pa.coeff.raw: 0.8181818 (s.e. 0.12561, interval 0.542 to 1);
    // fleiss.kappa.raw: 0.76117 (s.e. 0.15302, interval 0.424 to 1).
    EXPECT_NEAR(r[percent_agreement].value, 0.8181818, 5e-8);
    expect_estimate(r[percent_agreement], 0.8181818, 0.12561, 0.542, 1, 5e-4, "percent agreement");
    expect_estimate(r[fleiss_subject_weighted], 0.76117, 0.15302, 0.424, 1, 5e-4, "Fleiss, subjects weighted");
    EXPECT_EQ(r[percent_agreement].df, 11);
    EXPECT_EQ(r[fleiss_subject_weighted].df, 11);
    EXPECT_TRUE(r.ratings_vary);
    EXPECT_EQ(r[gwet_ac1].df, 11);
    EXPECT_EQ(r[krippendorff_alpha].df, 10);  // the unit with one rating does not count
}

TEST(OtherCoefficients, ScriptValues) {
    struct coefficient_case {
        const rows_t* rows;
        double ac1[4];  // value, se, lower, upper
        double bp[4];
        double alpha[4];
    };
    const coefficient_case cases[] = {
        {&krippendorff_units,
         {0.775444068127, 0.142949950641, 0.460813348131, 1},
         {0.772727272727, 0.144716619899, 0.45420813991, 1},
         {0.743421052632, 0.145573886985, 0.419062219206, 1}},
        {&fleiss_diagnoses,
         {0.447884515845, 0.0556621416816, 0.334042653733, 0.561726377956},
         {0.444444444444, 0.0551228358557, 0.331705586594, 0.557183302295},
         {0.433409828282, 0.0541989355153, 0.322560558794, 0.54425909777}},
        {&two_or_three,
         {0.557920589439, 0.188887209394, 0.130628035749, 0.98521314313},
         {0.55, 0.18929694486, 0.121780560289, 0.978219439711},
         {0.547511312217, 0.185816491917, 0.127165204061, 0.967857420373}},
    };
    for (const auto& k : cases) {
        computed c;
        compute(c, *k.rows);
        const agreement_intervals& r = c.intervals;
        expect_estimate(r[gwet_ac1], k.ac1[0], k.ac1[1], k.ac1[2], k.ac1[3], 1e-11, "AC1");
        expect_estimate(r[brennan_prediger], k.bp[0], k.bp[1], k.bp[2], k.bp[3], 1e-11, "Brennan-Prediger");
        expect_estimate(r[krippendorff_alpha], k.alpha[0], k.alpha[1], k.alpha[2], k.alpha[3], 1e-11, "alpha");
    }
}

// Percent agreement and Fleiss' kappa with subjects weighted equally:
// value and standard error from tests/tools/subject_weighted.py (exact
// fractions). The published figures of the first table are checked above.
TEST(OtherCoefficients, SubjectWeightedScriptValues) {
    struct subject_case {
        const rows_t* rows;
        double pa, pa_se, fleiss, fleiss_se;
    };
    const subject_case cases[] = {
        {&krippendorff_units, 0.818181818181818, 0.125608959946865, 0.761169275422411, 0.153019203469492},
        {&two_or_three, 0.7, 0.126197963240006, 0.533275713050994, 0.1941959031544},
    };
    for (const subject_case& k : cases) {
        computed c;
        compute(c, *k.rows);
        const agreement_intervals& r = c.intervals;
        ASSERT_TRUE(r[percent_agreement].has_se);
        ASSERT_TRUE(r[fleiss_subject_weighted].has_se);
        EXPECT_NEAR(r[percent_agreement].value, k.pa, 1e-12);
        EXPECT_NEAR(r[percent_agreement].se, k.pa_se, 1e-12);
        EXPECT_NEAR(r[fleiss_subject_weighted].value, k.fleiss, 1e-12);
        EXPECT_NEAR(r[fleiss_subject_weighted].se, k.fleiss_se, 1e-12);
        // Two or three ratings per subject: the two forms of Fleiss' kappa differ.
        EXPECT_TRUE(r.ratings_vary);
        EXPECT_GT(std::fabs(r[fleiss_subject_weighted].value - r[overall].value), 1e-3);
    }
}

TEST(OtherCoefficients, SubjectWeightedFleissIsThePooledKappaWithEqualRatings) {
    computed c;
    compute(c, fleiss_diagnoses);
    const agreement_intervals& r = c.intervals;
    EXPECT_FALSE(r.ratings_vary);
    ASSERT_TRUE(r[fleiss_subject_weighted].has_se);
    EXPECT_NEAR(r[fleiss_subject_weighted].value, r[overall].value, 1e-12);
    EXPECT_NEAR(r[fleiss_subject_weighted].se, r[overall].se, 1e-12);
    EXPECT_EQ(r[fleiss_subject_weighted].df, 29);
}

TEST(OtherCoefficients, PercentAgreementIntervalStopsAtZero) {
    // (1, 1), (1, 1), (2, 0): pa = (0 + 0 + 1) / 3; on 2 degrees of
    // freedom the interval reaches far below 0 and is clipped there.
    computed c;
    compute(c, {{1, 1}, {1, 1}, {2, 0}});
    const estimate& pa = c.intervals[percent_agreement];
    ASSERT_TRUE(pa.has_se);
    EXPECT_NEAR(pa.value, 1.0 / 3, 1e-15);
    EXPECT_LT(pa.value - 4.302652729749 * pa.se, 0);  // t(2, 0.975)
    EXPECT_EQ(pa.lower, 0);
    EXPECT_GT(pa.value + 4.302652729749 * pa.se, 1);
    EXPECT_EQ(pa.upper, 1);
    EXPECT_FALSE(pa.unclipped_lower);
}

TEST(OtherCoefficients, AlphaWithOneSubjectOfTwoRatings) {
    // Nine subjects with one rating: alpha has a value (0: the pair
    // disagrees as often as chance) but no standard error, and neither
    // has any other coefficient.
    computed c;
    compute(c, {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}});
    const estimate& a = c.intervals[krippendorff_alpha];
    ASSERT_TRUE(a.has_value);
    EXPECT_NEAR(a.value, 0, 1e-15);
    EXPECT_FALSE(a.has_se);
    EXPECT_EQ(a.note, estimate_note::too_few_subjects);
    EXPECT_EQ(a.df, 0);
    EXPECT_TRUE(c.intervals[gwet_ac1].has_value);
    EXPECT_FALSE(c.intervals[gwet_ac1].has_se);
    EXPECT_EQ(c.intervals[gwet_ac1].df, 9);
}

TEST(OtherCoefficients, AlphaUndefinedWhenThePairedRatingsShareOneCategory) {
    // Every subject with two or more ratings puts them all into category 1;
    // the single ratings use the others, so kappa is defined.
    computed c;
    compute(c, {{2, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}});
    const estimate& a = c.intervals[krippendorff_alpha];
    EXPECT_FALSE(a.has_value);
    EXPECT_FALSE(a.has_se);
    EXPECT_EQ(a.note, estimate_note::no_chance_disagreement);
    EXPECT_EQ(a.df, 2);  // three subjects with two or more ratings
    EXPECT_TRUE(c.intervals[overall].has_se);
}

TEST(OtherCoefficients, AlphaMatchesKappaErrorWithEqualRatings) {
    // With equal numbers of ratings alpha' is Fleiss' kappa and the two
    // linearized values coincide.
    computed c;
    compute(c, fleiss_diagnoses);
    EXPECT_NEAR(c.intervals[krippendorff_alpha].se, c.intervals[overall].se, 1e-14);
}

// Tables given as distinct rows with their numbers of subjects, computed
// from the folded rows alone: some of them (2001 subjects of 25 ratings)
// are beyond the classic 32-bit computation, which calls kappa undefined.
using groups_t = std::vector<std::pair<std::vector<std::int32_t>, int>>;

agreement_intervals intervals_of(const groups_t& groups, double level = 95) {
    std::vector<std::vector<std::int32_t>> rows;
    for (const auto& [row, times] : groups) rows.insert(rows.end(), static_cast<std::size_t>(times), row);
    const int k = static_cast<int>(groups.at(0).first.size());
    const folded_rows folded = fold_rows(rows, k);
    kappa_results classic;  // only a category nobody used takes its value (0) from here
    classic.kappa.assign(static_cast<std::size_t>(k) + 1, 0.0f);
    agreement_intervals out;
    kappa_intervals(folded, classic, level, out);
    other_coefficients(folded, out);
    return out;
}

// Within a relative 1e-9 (and 1e-15 absolute, for values near 0).
void expect_close(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::fabs(expected) + 1e-15) << what;
}

// One category's share walked from 0.5 to 1e-5 (4000 subjects of 25
// ratings; the first two tables are those of the audit). Expected values:
// an exact computation outside the program (Python: every quantity a
// fractions.Fraction, the kappa's gradient by central differences of
// h = 1e-40 on fractions, square roots with decimal at 50 digits), to 15
// digits. The 2999-subject table was checked by hand against the audit's
// 1.33336889e-05, and "five unanimous pairs" below by hand (se 1/3).
struct share_case {
    const char* name;
    groups_t groups;
    double kappa, kappa_se;  // overall; with two categories also each category's
    double ac1, ac1_se, bp_se, alpha, alpha_se;
};

const share_case share_cases[] = {
    {"2999 subjects, 3 categories", {{{25, 0, 0}, 2999}, {{24, 1, 0}, 1}},
     -1.33335111134815e-05, 1.33336888960001e-05, 0.999973332977778, 2.66673777777775e-05, 4e-05, 0,
     1.33336888960001e-05},
    {"2001 subjects", {{{25, 0}, 2000}, {{24, 1}, 1}},
     -1.99904046057892e-05, 1.99908042220655e-05, 0.999960018391572, 3.99832068932570e-05, 7.99600199900050e-05,
     0, 1.99908042220655e-05},
    {"share 0.495", {{{25, 0}, 1700}, {{20, 5}, 400}, {{0, 25}, 1900}},
     0.933326665999933, 0.00316719975704993, 0.933339999333400, 0.00315827411823258, 0.00316267301900723,
     0.933327332733273, 0.00316719975704993},
    {"share 0.1", {{{25, 0}, 2800}, {{24, 1}, 500}, {{20, 5}, 400}, {{0, 25}, 300}},
     0.759259259259259, 0.0118501588494351, 0.947154471544715, 0.00202169112999627, 0.00316793975540994,
     0.759261666666667, 0.0118501588494351},
    {"share 0.01", {{{25, 0}, 3400}, {{24, 1}, 500}, {{20, 5}, 100}},
     0.0740740740740741, 0.00428396908649383, 0.981296334081480, 0.000938094998710569, 0.00180068800351093,
     0.0740833333333333, 0.00428396908649383},
    {"share 1e-3", {{{25, 0}, 3940}, {{24, 1}, 50}, {{20, 5}, 10}},
     0.0824157490824157, 0.0143444213672681, 0.998162996333341, 0.000298929868624690, 0.000595403470757363,
     0.0824249249249249, 0.0143444213672681},
    {"share 1e-4", {{{25, 0}, 3994}, {{24, 1}, 5}, {{20, 5}, 1}},
     0.0832416574990832, 0.0456203508748740, 0.999816629996333, 9.45813969754415e-05, 0.000189084914635997,
     0.0832508250825083, 0.0456203508748740},
    {"share 1e-5", {{{25, 0}, 3999}, {{24, 1}, 1}},
     -1.00001000010000e-05, 1.00002000030000e-05, 0.999979999599996, 2.00008000120000e-05, 4e-05, 0,
     1.00002000030000e-05},
};

TEST(ExtremeShares, StandardErrorsHoldToTheExactValues) {
    for (const share_case& c : share_cases) {
        const agreement_intervals r = intervals_of(c.groups);
        const std::string name = c.name;
        ASSERT_TRUE(r[overall].has_se) << name;
        expect_close(r[overall].value, c.kappa, name + " kappa");
        expect_close(r[overall].se, c.kappa_se, name + " kappa s.e.");
        for (std::size_t j = 0; j < 2; ++j) {
            expect_close(r.category[j].value, c.kappa, name + " kappa_j");
            expect_close(r.category[j].se, c.kappa_se, name + " kappa_j s.e.");
        }
        // The two categories' tables are one table read both ways.
        EXPECT_EQ(r.category[0].se, r.category[1].se) << name;
        EXPECT_EQ(r.category[0].value, r.category[1].value) << name;
        expect_close(r[gwet_ac1].value, c.ac1, name + " AC1");
        expect_close(r[gwet_ac1].se, c.ac1_se, name + " AC1 s.e.");
        expect_close(r[brennan_prediger].se, c.bp_se, name + " Brennan-Prediger s.e.");
        // Equal numbers of ratings: the subject-weighted Fleiss' kappa is the pooled one.
        expect_close(r[fleiss_subject_weighted].value, c.kappa, name + " Fleiss, subjects weighted");
        expect_close(r[fleiss_subject_weighted].se, c.kappa_se, name + " Fleiss, subjects weighted s.e.");
        expect_close(r[krippendorff_alpha].value, c.alpha, name + " alpha");
        expect_close(r[krippendorff_alpha].se, c.alpha_se, name + " alpha s.e.");
        for (const estimate* e : {&r[overall], &r.category[0], &r[gwet_ac1], &r[brennan_prediger],
                                  &r[krippendorff_alpha]}) {
            EXPECT_GT(e->se, 0) << name;
            EXPECT_EQ(e->note, estimate_note::none) << name;
            EXPECT_LE(e->lower, e->value) << name;
            EXPECT_GE(e->upper, e->value) << name;
        }
    }
}

TEST(ExtremeShares, TheIntervalHoldsTheExactEstimate) {
    // The classic 32-bit kappa of the first category is 0.0013; the
    // interval is centred on the double value, whose exact value is below 0.
    const agreement_intervals r = intervals_of(share_cases[0].groups);
    expect_close(r.category[0].lower, -3.94776125409426e-05, "lower");
    expect_close(r.category[0].upper, 1.28105903139796e-05, "upper");
    EXPECT_EQ(r.category[2].note, estimate_note::unused_category);
}

TEST(ExtremeShares, TheOrderOfTheSubjectsChangesNoBit) {
    // The sums run over the folded rows in their canonical order.
    const std::vector<std::vector<std::int32_t>> rows = {{3, 1, 0}, {0, 2, 2}, {4, 0, 0}, {1, 1, 1}, {3, 1, 0},
                                                         {0, 0, 2}, {2, 2, 0}, {1, 0, 2}, {4, 0, 0}, {0, 3, 1}};
    std::vector<std::vector<std::int32_t>> reversed(rows.rbegin(), rows.rend());
    const folded_rows a = fold_rows(rows, 3);
    const folded_rows b = fold_rows(reversed, 3);
    ASSERT_EQ(a.rows.size(), 8u);
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        EXPECT_EQ(counts_of(a, a.rows[r]), counts_of(b, b.rows[r]));
        EXPECT_EQ(a.rows[r].times, b.rows[r].times);
        if (r > 0) {
            EXPECT_LE(a.rows[r - 1].ratings, a.rows[r].ratings);
        }
    }
    EXPECT_EQ(counts_of(a, a.rows.front()), (std::vector<std::int64_t>{0, 0, 2}));
    EXPECT_EQ(counts_of(a, a.rows.back()), (std::vector<std::int64_t>{4, 0, 0}));
    EXPECT_EQ(a.rows.back().times, 2);
    kappa_results classic;
    classic.kappa.assign(4, 0.0f);
    agreement_intervals x, y;
    kappa_intervals(a, classic, 95, x);
    kappa_intervals(b, classic, 95, y);
    other_coefficients(a, x);
    other_coefficients(b, y);
    EXPECT_EQ(x[overall].se, y[overall].se);
    EXPECT_EQ(x.category[1].se, y.category[1].se);
    EXPECT_EQ(x[gwet_ac1].se, y[gwet_ac1].se);
    EXPECT_EQ(x[krippendorff_alpha].se, y[krippendorff_alpha].se);
}

// Where the exact standard error is 0 it is exactly 0, and where it is
// not, it is computed. Values from the exact computation above.
TEST(ExactZeros, EveryRule) {
    struct zero_case {
        const char* name;
        groups_t groups;
        bool kappa_zero;  // the kappas and alpha
        bool gwet_zero;   // AC1 and Brennan-Prediger
        double ac1_se;    // when not 0
    };
    const zero_case cases[] = {
        {"ten subjects alike", {{{4, 1, 0}, 10}}, true, true, 0},
        {"two subjects alike", {{{2, 2}, 2}}, true, true, 0},
        {"unanimous pairs, no single rating", {{{3, 0}, 4}, {{0, 3}, 2}, {{0, 2}, 1}}, true, true, 0},
        {"five unanimous pairs and five single ratings", {{{2, 0}, 3}, {{0, 2}, 2}, {{1, 0}, 3}, {{0, 1}, 2}},
         true, false, 1.0 / 3},
    };
    for (const zero_case& c : cases) {
        const agreement_intervals r = intervals_of(c.groups);
        for (const estimate* e : {&r[overall], &r.category[0], &r[krippendorff_alpha]}) {
            ASSERT_TRUE(e->has_se) << c.name;
            EXPECT_EQ(e->se == 0, c.kappa_zero) << c.name;
            if (c.kappa_zero) {
                EXPECT_EQ(e->note, estimate_note::zero_width) << c.name;
                EXPECT_EQ(e->lower, e->value) << c.name;
                EXPECT_EQ(e->upper, e->value) << c.name;
            }
        }
        for (const estimate* e : {&r[gwet_ac1], &r[brennan_prediger], &r[percent_agreement],
                                  &r[fleiss_subject_weighted]}) {
            ASSERT_TRUE(e->has_se) << c.name;
            if (c.gwet_zero) {
                EXPECT_EQ(e->se, 0) << c.name;
                EXPECT_EQ(e->note, estimate_note::zero_width) << c.name;
            } else {
                expect_close(e->se, c.ac1_se, c.name);
                EXPECT_EQ(e->note, estimate_note::none) << c.name;
            }
        }
    }
    // Ten subjects (4, 1, 0): kappa -0.25 exactly as in double, AC1 11/21.
    const agreement_intervals alike = intervals_of(cases[0].groups);
    EXPECT_EQ(alike[overall].value, -0.25);
    EXPECT_EQ(alike[overall].upper, -0.25);
    expect_close(alike[gwet_ac1].value, 0.523809523809524, "AC1");
    expect_close(alike[krippendorff_alpha].value, -0.225, "alpha");
}

TEST(Edges, OneSubjectWithTwoRatingsLeavesNoStandardError) {
    // One subject rated (1, 2), nine with one rating: values, but no s.e.
    const agreement_intervals r = intervals_of({{{1, 1}, 1}, {{1, 0}, 4}, {{0, 1}, 5}});
    for (const estimate* e : {&r[overall], &r.category[0], &r.category[1], &r[gwet_ac1], &r[brennan_prediger],
                              &r[percent_agreement], &r[fleiss_subject_weighted]}) {
        EXPECT_TRUE(e->has_value);
        EXPECT_FALSE(e->has_se);
        EXPECT_EQ(e->note, estimate_note::too_few_subjects);
        EXPECT_EQ(e->df, 9);
    }
    expect_close(r[overall].value, -1.01666666666667, "kappa");
    expect_close(r[gwet_ac1].value, -0.980198019801980, "AC1");
    EXPECT_FALSE(r[krippendorff_alpha].has_se);
    EXPECT_EQ(r[krippendorff_alpha].df, 0);
}

TEST(Edges, AlphaKeepsItsDegreesOfFreedomWhenUndefined) {
    // Ten subjects with two ratings, all in category 1; five single ratings.
    const agreement_intervals r = intervals_of({{{2, 0}, 10}, {{0, 1}, 5}});
    EXPECT_FALSE(r[krippendorff_alpha].has_value);
    EXPECT_EQ(r[krippendorff_alpha].note, estimate_note::no_chance_disagreement);
    EXPECT_EQ(r[krippendorff_alpha].df, 9);
    EXPECT_EQ(r[overall].df, 14);
    expect_close(r[gwet_ac1].se, 0.188982236504614, "AC1 s.e.");
    // Fleiss' shares count the single ratings: pi = (2/3, 1/3), kappa 1.
    // Percent agreement 1, its s.e. by hand: the ten paired terms
    // (15 / 10) x 1, the five single ones 0, centred on 1:
    // sqrt((10 x 0.25 + 5 x 1) / (15 x 14)) = sqrt(1 / 28); Fleiss' terms
    // are the same (1 - kappa = 0).
    expect_close(r[fleiss_subject_weighted].value, 1, "Fleiss, subjects weighted");
    expect_close(r[fleiss_subject_weighted].se, std::sqrt(1.0 / 28), "Fleiss, subjects weighted s.e.");
    EXPECT_EQ(r[percent_agreement].value, 1);
    expect_close(r[percent_agreement].se, std::sqrt(1.0 / 28), "percent agreement s.e.");
    EXPECT_TRUE(r.ratings_vary);
}

TEST(Edges, SubjectWeightedFleissUndefinedWhenEveryRatingSharesOneCategory) {
    // Every rating in category 1: pe = 1 for Fleiss' kappa; percent
    // agreement is 1, and its s.e. as above sqrt(1 / 28).
    const agreement_intervals r = intervals_of({{{2, 0}, 10}, {{1, 0}, 5}});
    EXPECT_FALSE(r[fleiss_subject_weighted].has_value);
    EXPECT_FALSE(r[fleiss_subject_weighted].has_se);
    EXPECT_EQ(r[fleiss_subject_weighted].note, estimate_note::no_chance_disagreement);
    EXPECT_EQ(r[fleiss_subject_weighted].df, 14);
    EXPECT_EQ(r[percent_agreement].value, 1);
    expect_close(r[percent_agreement].se, std::sqrt(1.0 / 28), "percent agreement s.e.");
}

TEST(Edges, AKappaBelowMinusOneStaysInItsInterval) {
    // 100 single ratings in category 1 and two subjects rated (1, 2).
    const agreement_intervals r = intervals_of({{{1, 0}, 100}, {{1, 1}, 2}});
    expect_close(r[overall].value, -25.5098039215686, "kappa");
    expect_close(r[overall].se, 17.9348393754780, "s.e.");
    expect_close(r[overall].lower, -61.0877008237334, "lower");
    EXPECT_EQ(r[overall].upper, 1);
    EXPECT_TRUE(r[overall].unclipped_lower);
    EXPECT_TRUE(r.category[0].unclipped_lower);
    // Brennan-Prediger is -1 exactly: clipped, not marked.
    EXPECT_EQ(r[brennan_prediger].value, -1);
    EXPECT_EQ(r[brennan_prediger].lower, -1);
    EXPECT_FALSE(r[brennan_prediger].unclipped_lower);
    expect_close(r[brennan_prediger].se, 0.703597544730292, "Brennan-Prediger s.e.");
    expect_close(r[gwet_ac1].se, 0.0279976930774397, "AC1 s.e.");
}

}  // namespace
