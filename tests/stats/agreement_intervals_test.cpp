// SPDX-License-Identifier: Apache-2.0
// The linearized standard errors and intervals of the kappas and of the
// other coefficients. Expected values are published ones, or come from an
// independent script that evaluates the formulas at 40 digits (the kappa's
// gradient there by numerical differentiation); the script's values are
// given to 12 digits.
#include "stats/agreement_intervals.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "run/run_context.h"
#include "stats/kappa.h"
#include "support/count_matrix.h"

namespace {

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
    run_context ctx;
    kappa_results classic;
    agreement_intervals intervals;
};

// The classic statistics and the intervals of `rows`, at `level`.
void compute(computed& c, const rows_t& rows, double level = 95) {
    set_counts(c.ctx, rows);
    c.classic = compute_kappa(c.ctx);
    ASSERT_EQ(c.classic.status, kappa_status::defined);
    c.intervals = compute_agreement_intervals(c.ctx, c.classic, level);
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
    EXPECT_NEAR(c.intervals.overall.se, 0.0542, 5e-5);
    EXPECT_NE(c.intervals.overall.se, c.classic.se0[k]);
    EXPECT_EQ(c.intervals.overall.df, 29);
    // Centred on the stored float of the results section.
    EXPECT_EQ(c.intervals.overall.value, static_cast<double>(c.classic.kappa[k]));
}

TEST(KappaIntervals, FleissFirstFifteenSubjectsPublishedValues) {
    computed c;
    compute(c, rows_t(fleiss_diagnoses.begin(), fleiss_diagnoses.begin() + 15));
    const estimate& e = c.intervals.overall;
    EXPECT_NEAR(e.value, 0.414, 5e-4);
    EXPECT_NEAR(e.se, 0.0812, 5e-5);
    EXPECT_EQ(e.df, 14);
    EXPECT_NEAR(e.lower, 0.240, 5e-4);
    EXPECT_NEAR(e.upper, 0.588, 5e-4);
}

// The script's values; an interval's centre is the stored float, so the
// bounds are compared to the float's precision, the standard errors closer.
struct category_case {
    double se;
    double lower;
    double upper;
};

void expect_categories(const computed& c, const std::vector<category_case>& expected) {
    ASSERT_EQ(c.intervals.category.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
        const estimate& e = c.intervals.category[j];
        ASSERT_TRUE(e.has_se) << "category " << j + 1;
        EXPECT_EQ(e.value, static_cast<double>(c.classic.kappa[j])) << "category " << j + 1;
        EXPECT_NEAR(e.se, expected[j].se, 1e-11) << "category " << j + 1;
        EXPECT_NEAR(e.lower, expected[j].lower, 1e-7) << "category " << j + 1;
        EXPECT_NEAR(e.upper, expected[j].upper, 1e-7) << "category " << j + 1;
    }
}

TEST(KappaIntervals, FleissDiagnosesPerCategory) {
    computed c;
    compute(c, fleiss_diagnoses);
    EXPECT_NEAR(c.intervals.overall.se, 0.0541989355153, 1e-12);
    EXPECT_NEAR(c.intervals.overall.lower, 0.319395250572, 1e-7);
    EXPECT_NEAR(c.intervals.overall.upper, 0.541093789548, 1e-7);
    expect_categories(c, {{0.10526740653, 0.0294592245703, 0.46005126494},
                          {0.0985179560671, 0.0432634007246, 0.446247088786},
                          {0.0724126108278, 0.371899581871, 0.668100418129},
                          {0.0745623897294, 0.318630063064, 0.62362448239},
                          {0.127508628543, 0.305333380101, 0.826902233547}});
}

TEST(KappaIntervals, UnequalNumbersOfRatings) {
    computed c;
    compute(c, two_or_three);
    expect_estimate(c.intervals.overall, c.classic.kappa[3], 0.186066067681, 0.10114813577, 0.942969511288, 1e-7,
                    "overall");
    EXPECT_NEAR(c.intervals.overall.se, 0.186066067681, 1e-11);
    expect_categories(c, {{0.218453987955, 0.163519505665, 1},
                          {0.259193825314, -0.226488683639, 0.946185653335},
                          {0.2259676504, 0.065266763844, 1}});
}

TEST(KappaIntervals, UnequalNumbersWithOneRatingAndAnUnanimousCategory) {
    computed c;
    compute(c, krippendorff_units);
    EXPECT_NEAR(c.intervals.overall.se, 0.148273707438, 1e-11);
    EXPECT_NEAR(c.intervals.overall.lower, 0.401086642203, 1e-7);
    EXPECT_EQ(c.intervals.overall.upper, 1);
    // Category 5 is used by one unit only, unanimously: kappa 1, se 0.
    ASSERT_EQ(c.classic.kappa[4], 1.0f);
    const estimate& five = c.intervals.category[4];
    ASSERT_TRUE(five.has_se);
    EXPECT_EQ(five.se, 0);
    EXPECT_EQ(five.note, estimate_note::zero_width);
    EXPECT_EQ(five.lower, 1);
    EXPECT_EQ(five.upper, 1);
    c.intervals.category.pop_back();
    expect_categories(c, {{0.172503320598, 0.318419015666, 1},
                          {0.18502340896, 0.234462888014, 1},
                          {0.190443514595, 0.317357026717, 1},
                          {0.271457913766, 0.161002171705, 1}});
}

TEST(KappaIntervals, TwoCategoriesGiveTheOverallErrorForEach) {
    computed c;
    compute(c, {{2, 0}, {2, 0}, {2, 0}, {1, 2}, {1, 1}, {0, 3}, {0, 2}, {3, 1}, {0, 2}, {1, 1}, {2, 1}});
    ASSERT_EQ(c.intervals.category.size(), 2u);
    EXPECT_NEAR(c.intervals.category[0].se, c.intervals.overall.se, 1e-14);
    EXPECT_NEAR(c.intervals.category[1].se, c.intervals.overall.se, 1e-14);
    EXPECT_GT(c.intervals.overall.se, 0);
}

TEST(KappaIntervals, FullAgreementGivesZeroWidth) {
    computed c;
    compute(c, {{4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 4, 0}, {0, 4, 0}, {0, 0, 4}, {0, 0, 4},
                {0, 0, 4}});
    for (const estimate* e : {&c.intervals.category[0], &c.intervals.category[1], &c.intervals.category[2],
                              &c.intervals.overall, &c.intervals.gwet_ac1, &c.intervals.brennan_prediger,
                              &c.intervals.krippendorff_alpha}) {
        ASSERT_TRUE(e->has_se);
        EXPECT_EQ(e->value, 1);
        EXPECT_EQ(e->se, 0);
        EXPECT_EQ(e->lower, 1);
        EXPECT_EQ(e->upper, 1);
        EXPECT_EQ(e->note, estimate_note::zero_width);
    }
}

TEST(KappaIntervals, IdenticalSubjectsGiveZeroWidthBelowChance) {
    computed c;
    compute(c, rows_t(10, {2, 2, 0}));
    const estimate& e = c.intervals.overall;
    ASSERT_TRUE(e.has_se);
    EXPECT_FLOAT_EQ(static_cast<float>(e.value), -1.0f / 3);
    EXPECT_EQ(e.se, 0);
    EXPECT_EQ(e.note, estimate_note::zero_width);
    EXPECT_EQ(e.lower, e.value);
    EXPECT_EQ(e.upper, e.value);
    EXPECT_EQ(c.intervals.category[2].note, estimate_note::unused_category);
    // Here pa is a mean of equal values, which rounding leaves off by an ulp.
    EXPECT_NEAR(c.intervals.gwet_ac1.se, 0, 1e-15);
    EXPECT_NEAR(c.intervals.brennan_prediger.se, 0, 1e-15);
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
    EXPECT_NEAR(c.intervals.category[0].se, c.intervals.overall.se, 1e-14);
}

TEST(KappaIntervals, LevelWidensTheInterval) {
    computed c90, c999;
    compute(c90, fleiss_diagnoses, 90);
    compute(c999, fleiss_diagnoses, 99.9);
    const double centre = c90.intervals.overall.value;
    const double se = 0.0541989355153;
    EXPECT_NEAR(c90.intervals.overall.upper - centre, 1.69912702653 * se, 1e-10);
    EXPECT_NEAR(centre - c999.intervals.overall.lower, 3.65940501947 * se, 1e-10);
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
    expect_estimate(r.gwet_ac1, 0.77544, 0.14295, 0.461, 1, 5e-4, "AC1");
    expect_estimate(r.brennan_prediger, 0.77273, 0.14472, 0.454, 1, 5e-4, "Brennan-Prediger");
    EXPECT_NEAR(r.krippendorff_alpha.value, 0.743, 5e-4);
    EXPECT_EQ(r.gwet_ac1.df, 11);
    EXPECT_EQ(r.krippendorff_alpha.df, 10);  // the unit with one rating does not count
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
        expect_estimate(r.gwet_ac1, k.ac1[0], k.ac1[1], k.ac1[2], k.ac1[3], 1e-11, "AC1");
        expect_estimate(r.brennan_prediger, k.bp[0], k.bp[1], k.bp[2], k.bp[3], 1e-11, "Brennan-Prediger");
        expect_estimate(r.krippendorff_alpha, k.alpha[0], k.alpha[1], k.alpha[2], k.alpha[3], 1e-11, "alpha");
    }
}

TEST(OtherCoefficients, AlphaWithOneSubjectOfTwoRatings) {
    // Nine subjects with one rating: alpha has a value (0: the pair
    // disagrees as often as chance) but no standard error.
    computed c;
    compute(c, {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}});
    const estimate& a = c.intervals.krippendorff_alpha;
    ASSERT_TRUE(a.has_value);
    EXPECT_NEAR(a.value, 0, 1e-15);
    EXPECT_FALSE(a.has_se);
    EXPECT_EQ(a.note, estimate_note::too_few_subjects);
    EXPECT_TRUE(c.intervals.gwet_ac1.has_se);
}

TEST(OtherCoefficients, AlphaUndefinedWhenThePairedRatingsShareOneCategory) {
    // Every subject with two or more ratings puts them all into category 1;
    // the single ratings use the others, so kappa is defined.
    computed c;
    compute(c, {{2, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                {0, 0, 1}});
    const estimate& a = c.intervals.krippendorff_alpha;
    EXPECT_FALSE(a.has_value);
    EXPECT_FALSE(a.has_se);
    EXPECT_EQ(a.note, estimate_note::no_chance_disagreement);
    EXPECT_TRUE(c.intervals.overall.has_se);
}

TEST(OtherCoefficients, AlphaMatchesKappaErrorWithEqualRatings) {
    // With equal numbers of ratings alpha' is Fleiss' kappa and the two
    // linearized values coincide.
    computed c;
    compute(c, fleiss_diagnoses);
    EXPECT_NEAR(c.intervals.krippendorff_alpha.se, c.intervals.overall.se, 1e-14);
}

}  // namespace
