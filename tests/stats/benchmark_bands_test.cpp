// SPDX-License-Identifier: Apache-2.0
// The benchmark bands of an estimate and Gwet's membership probabilities.
// Expected probabilities are irrCAC's published ones or R's pnorm, run once
// outside the program (tests/tools/benchmark_probabilities.R: each band's
// mass taken from its own tail, divided by the mass of [-1, 1]).
#include "stats/benchmark_bands.h"

#include <cmath>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/estimate_list.h"
#include "stats/interval_record.h"

namespace {

estimate with_se(double value, double se) {
    estimate e;
    e.has_value = true;
    e.value = value;
    e.has_se = true;
    e.se = se;
    return e;
}

estimate value_alone(double value) {
    estimate e;
    e.has_value = true;
    e.value = value;
    return e;
}

std::vector<double> values(std::span<const double> v) { return {v.begin(), v.end()}; }

std::string band_name(benchmark_scale scale, std::size_t band) { return std::string(bands_of(scale)[band].name); }

TEST(BenchmarkBands, TheBandsAtAndNearEveryLimit) {
    struct band_case {
        benchmark_scale scale;
        double value;
        const char* band;
    };
    const benchmark_scale lk = benchmark_scale::landis_koch;
    const benchmark_scale fl = benchmark_scale::fleiss;
    const benchmark_scale al = benchmark_scale::altman;
    const band_case cases[] = {
        {lk, 1.0, "almost perfect"},
        {lk, 0.8000001, "almost perfect"},
        {lk, 0.8, "substantial"},
        {lk, 0.8 + 1e-13, "substantial"},  // within 1e-12 of the limit: on it
        {lk, 0.6, "moderate"},
        {lk, 0.4, "fair"},
        {lk, 0.2 + 1e-9, "fair"},
        {lk, 0.2 + 1e-13, "slight"},
        {lk, 0.2, "slight"},                 // the paper's 0.00-0.20
        {lk, 0.1 + 0.1, "slight"},
        {lk, 0.0, "slight"},
        {lk, -1e-13, "slight"},
        {lk, -0.01, "poor"},
        {lk, -1.0, "poor"},
        {lk, -25.5, "poor"},                 // below -1: the lowest band
        {lk, 1.0000000001, "almost perfect"},  // above 1: the highest
        {fl, 0.75, "intermediate to good"},
        {fl, 0.75 + 1e-13, "intermediate to good"},
        {fl, 0.7500001, "excellent"},
        {fl, 0.4, "intermediate to good"},
        {fl, 0.4 - 1e-13, "intermediate to good"},
        {fl, 0.3999999, "poor"},
        {al, 0.8, "good"},
        {al, 0.8000001, "very good"},
        {al, 0.2, "poor"},
        {al, 0.2000001, "fair"},
        {al, 0.0, "poor"},
    };
    for (const band_case& c : cases) {
        const benchmark_result r = benchmark(c.scale, value_alone(c.value), 95);
        ASSERT_TRUE(r.has_band) << c.value;
        EXPECT_EQ(band_name(c.scale, r.band), c.band) << scale_title(c.scale) << " " << c.value;
        EXPECT_FALSE(r.has_probabilities);
        EXPECT_FALSE(r.has_benchmark);
    }
}

TEST(BenchmarkBands, TitlesAndNames) {
    EXPECT_EQ(scale_title(benchmark_scale::landis_koch), "Landis and Koch");
    EXPECT_EQ(scale_title(benchmark_scale::fleiss), "Fleiss");
    EXPECT_EQ(scale_title(benchmark_scale::altman), "Altman");
    EXPECT_TRUE(bands_of(benchmark_scale::none).empty());
    std::vector<std::string> names;
    for (const benchmark_band& b : bands_of(benchmark_scale::landis_koch)) names.emplace_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"almost perfect", "substantial", "moderate", "fair", "slight", "poor"}));
    names.clear();
    for (const benchmark_band& b : bands_of(benchmark_scale::altman)) names.emplace_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"very good", "good", "moderate", "fair", "poor"}));
}

// irrCAC's benchmarking vignette: AC1 0.77544 with s.e. 0.14295 (the
// cac.raw4raters data), cumulative probabilities to 5 decimals, and the
// bands retained at 95%: moderate, moderate, intermediate to good.
TEST(BenchmarkBands, PublishedCumulativeProbabilities) {
    struct published_case {
        benchmark_scale scale;
        std::vector<double> cumulative;
        const char* benchmark_band;
    };
    const published_case cases[] = {
        {benchmark_scale::landis_koch, {0.39674, 0.88336, 0.99542, 0.99997, 1, 1}, "moderate"},
        {benchmark_scale::altman, {0.39674, 0.88336, 0.99542, 0.99997, 1}, "moderate"},
        {benchmark_scale::fleiss, {0.54414, 0.99542, 1}, "intermediate to good"},
    };
    for (const published_case& c : cases) {
        const benchmark_result r = benchmark(c.scale, with_se(0.77544, 0.14295), 95);
        ASSERT_TRUE(r.has_probabilities);
        ASSERT_EQ(r.cumulative().size(), c.cumulative.size());
        for (std::size_t i = 0; i < c.cumulative.size(); ++i) {
            EXPECT_NEAR(r.cumulative()[i], c.cumulative[i], 5e-6) << scale_title(c.scale) << " " << i;
        }
        ASSERT_TRUE(r.has_benchmark);
        EXPECT_EQ(band_name(c.scale, r.benchmark_band), c.benchmark_band) << scale_title(c.scale);
        // The estimate itself lies higher than the band retained.
        EXPECT_LT(r.band, r.benchmark_band) << scale_title(c.scale);
    }
}

// R's pnorm, to a relative 1e-9 or an absolute 5e-14: the program's
// normal_cdf holds an absolute error of about 2e-16 in its tails, not a
// relative one (at -6.25 it gives 2.0522614e-10 for 2.0522634e-10), and
// is 0 beyond -7.45 (Phi(-7.45) = 4.7e-14).
TEST(BenchmarkBands, ProbabilitiesAgainstR) {
    struct probability_case {
        benchmark_scale scale;
        double value, se;
        std::vector<double> probabilities;
        const char* benchmark_band;  // at 95%
    };
    const probability_case cases[] = {
        {benchmark_scale::landis_koch, 0.43, 0.05,
         {6.80922489062002e-14, 0.000336929265608789, 0.725409952984249, 0.274251005295371, 2.11245470249887e-06,
          3.98580496284818e-18},
         "fair"},
        {benchmark_scale::landis_koch, 0.05, 0.12,
         {2.05225122708675e-10, 2.28790306061561e-06, 0.00176668013082409, 0.103880805427744, 0.555889106822456,
          0.33846111951069},
         "poor"},
        {benchmark_scale::fleiss, 0.05, 0.12, {2.71654251727491e-09, 0.00176896552256732, 0.99823103176089}, "poor"},
        // A kappa below -1 (100 single ratings and two pairs that disagree).
        {benchmark_scale::landis_koch, -25.5098039215686, 17.934839375478,
         {0.0929453014778656, 0.0944782679190414, 0.0960245760955255, 0.0975840566660735, 0.0991565325749198,
          0.519811265266574},
         "poor"},
    };
    for (const probability_case& c : cases) {
        const benchmark_result r = benchmark(c.scale, with_se(c.value, c.se), 95);
        ASSERT_TRUE(r.has_probabilities);
        ASSERT_EQ(r.probabilities().size(), c.probabilities.size());
        double sum = 0;
        for (std::size_t i = 0; i < c.probabilities.size(); ++i) {
            EXPECT_NEAR(r.probabilities()[i], c.probabilities[i], 1e-9 * c.probabilities[i] + 5e-14)
                << c.value << " band " << i;
            sum += r.probabilities()[i];
            EXPECT_EQ(r.cumulative()[i], sum) << c.value << " band " << i;
        }
        EXPECT_NEAR(sum, 1, 1e-15);
        EXPECT_EQ(band_name(c.scale, r.benchmark_band), c.benchmark_band) << c.value;
    }
}

TEST(BenchmarkBands, TheLevelMovesTheBenchmarkBand) {
    // 0.43 with s.e. 0.05 (cumulative 6.8e-14, 0.000337, 0.72575, 0.999998,
    // 1, 1 from R above): moderate at 70%, fair at 95% and at 99.999%,
    // slight at 99.9999%.
    struct level_case {
        double level;
        const char* band;
    };
    const level_case cases[] = {{70, "moderate"}, {72.5, "moderate"}, {72.6, "fair"}, {95, "fair"},
                                {99.999, "fair"}, {99.9999, "slight"}};
    for (const level_case& c : cases) {
        const benchmark_result r = benchmark(benchmark_scale::landis_koch, with_se(0.43, 0.05), c.level);
        EXPECT_EQ(band_name(benchmark_scale::landis_koch, r.benchmark_band), c.band) << c.level;
    }
}

TEST(BenchmarkBands, AStandardErrorOfZeroPutsEverythingOnTheBand) {
    const benchmark_result r = benchmark(benchmark_scale::landis_koch, with_se(0.2, 0), 95);
    ASSERT_TRUE(r.has_probabilities);
    EXPECT_EQ(values(r.probabilities()), (std::vector<double>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(values(r.cumulative()), (std::vector<double>{0, 0, 0, 0, 1, 1}));
    ASSERT_TRUE(r.has_benchmark);
    EXPECT_EQ(band_name(benchmark_scale::landis_koch, r.benchmark_band), "slight");
    EXPECT_EQ(r.benchmark_band, r.band);
}

TEST(BenchmarkBands, FarOutsideItsRangeTheNearerEndTakesAll) {
    // The truncation's mass underflows: Phi((1 + 25.5) / 0.001) - Phi((-1 + 25.5) / 0.001) is 0 in double.
    const benchmark_result low = benchmark(benchmark_scale::fleiss, with_se(-25.5, 0.001), 95);
    EXPECT_EQ(values(low.probabilities()), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(band_name(benchmark_scale::fleiss, low.benchmark_band), "poor");
    const benchmark_result high = benchmark(benchmark_scale::fleiss, with_se(1.5, 0.01), 95);
    EXPECT_EQ(values(high.probabilities()), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(band_name(benchmark_scale::fleiss, high.benchmark_band), "excellent");
}

TEST(BenchmarkBands, WithoutAValueOrAScaleNothing) {
    const benchmark_result none = benchmark(benchmark_scale::landis_koch, estimate{}, 95);
    EXPECT_FALSE(none.has_band);
    EXPECT_FALSE(none.has_probabilities);
    EXPECT_FALSE(none.has_benchmark);
    EXPECT_TRUE(none.probabilities().empty());
    const benchmark_result no_scale = benchmark(benchmark_scale::none, with_se(0.5, 0.1), 95);
    EXPECT_FALSE(no_scale.has_band);
    EXPECT_FALSE(no_scale.has_probabilities);
    // A category nobody used keeps the estimate 0 without a standard error:
    // no band, where 0 would otherwise read "slight".
    const benchmark_result unused = benchmark(benchmark_scale::landis_koch, value_only(0, estimate_note::unused_category), 95);
    EXPECT_FALSE(unused.has_band);
    EXPECT_FALSE(unused.has_probabilities);
    EXPECT_TRUE(benchmark(benchmark_scale::landis_koch, value_only(0, estimate_note::too_few_subjects), 95).has_band);
}


// The bands of a table's estimates: every category's kappa and each row of
// the list by its place, none for percent agreement, at the record's
// level. Each estimate lies in a band of its own (s.e. 0 puts probability
// 1 on it); the overall kappa, 0.43 with s.e. 0.05, is moderate at 70%
// and fair at 95% (R's cumulative probabilities above).
TEST(BenchmarkBands, EveryEstimateOfATableAtItsLevel) {
    agreement_intervals r;
    r.level = 70;
    r.category = {with_se(0.9, 0), value_alone(0.5), estimate{}};
    r[bootstrap_estimate::overall] = with_se(0.43, 0.05);
    r[bootstrap_estimate::gwet_ac1] = with_se(0.1, 0);
    r[bootstrap_estimate::brennan_prediger] = with_se(0.3, 0);
    r[bootstrap_estimate::krippendorff_alpha] = with_se(0.7, 0);
    r[bootstrap_estimate::percent_agreement] = with_se(0.5, 0);
    r[bootstrap_estimate::fleiss_subject_weighted] = with_se(0.9, 0);
    r[bootstrap_estimate::cohen] = with_se(-0.5, 0);
    const benchmark_scale lk = benchmark_scale::landis_koch;
    const estimate_bands b = benchmark_estimates(lk, r);
    EXPECT_EQ(b.scale, lk);
    ASSERT_EQ(b.category.size(), 3u);
    EXPECT_EQ(band_name(lk, b.category[0].benchmark_band), "almost perfect");
    EXPECT_TRUE(b.category[0].has_benchmark);
    EXPECT_EQ(band_name(lk, b.category[1].band), "moderate");
    EXPECT_FALSE(b.category[1].has_benchmark);
    EXPECT_FALSE(b.category[2].has_band);

    struct listed_case {
        bootstrap_estimate id;
        const char* band;            // "": none
        const char* benchmark_band;  // "": none
    };
    const listed_case cases[] = {
        {bootstrap_estimate::overall, "moderate", "moderate"},
        {bootstrap_estimate::gwet_ac1, "slight", "slight"},
        {bootstrap_estimate::brennan_prediger, "fair", "fair"},
        {bootstrap_estimate::krippendorff_alpha, "substantial", "substantial"},
        {bootstrap_estimate::percent_agreement, "", ""},
        {bootstrap_estimate::fleiss_subject_weighted, "almost perfect", "almost perfect"},
        {bootstrap_estimate::cohen, "poor", "poor"},
        {bootstrap_estimate::conger, "", ""},
    };
    ASSERT_EQ(b.listed.size(), std::size(cases));
    for (const listed_case& c : cases) {
        const benchmark_result& e = b.listed[static_cast<std::size_t>(c.id)];
        EXPECT_EQ(e.has_band ? band_name(lk, e.band) : "", c.band) << static_cast<int>(c.id);
        EXPECT_EQ(e.has_benchmark ? band_name(lk, e.benchmark_band) : "", c.benchmark_band) << static_cast<int>(c.id);
    }
    r.level = 95;
    EXPECT_EQ(band_name(lk, benchmark_estimates(lk, r).listed[0].benchmark_band), "fair");
}

}  // namespace
