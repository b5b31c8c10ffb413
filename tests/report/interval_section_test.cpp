// SPDX-License-Identifier: Apache-2.0
#include "report/interval_section.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text_output.h"
#include "stats/agreement_intervals.h"
#include "stats/bootstrap.h"
#include "stats/folded_rows.h"
#include "stats/kappa.h"
#include "stats/rater_agreement.h"
#include "support/count_matrix.h"
#include "support/table_estimates.h"
#include "support/test_files.h"

namespace {

using enum bootstrap_estimate;  // the estimates of the list by name

// Renders the section into an in-memory output and hands back its text, so each test compares
// whole lines, column spacing included. A test passes only what it is about: without a scale there
// is no benchmark block, and without bootstrap results no bootstrap block. The text is taken into
// a std::string while the local output still exists.
std::string section_of(const agreement_intervals& r, const std::vector<std::string>& labels = {},
                       benchmark_scale scale = benchmark_scale::none, const bootstrap_results* bootstrap = nullptr) {
    text_output out = memory_output();
    // The bands are worked out even when no scale is chosen. They sit in a local because the next
    // call takes their address, so they must live until the section is written.
    const estimate_bands bands = benchmark_estimates(scale, r);
    // A null pointer, not an empty set of bands, is what leaves the benchmark block out.
    write_interval_section(out, r, labels, scale != benchmark_scale::none ? &bands : nullptr, bootstrap);
    return std::string(pending_text(out));
}

// Three categories, four ratings per subject. The numbers are an
// independent script's, rounded by hand: kappa_1 0.5378 (se 0.19336,
// interval 0.10036 to 0.97519), kappa_2 0.3651 (0.21433, -0.11977 to
// 0.84993), kappa_3 0.5062 (0.17679, 0.10625 to 0.90610), kappa 0.4727
// (0.14948, 0.13455 to 0.81083), AC1 0.47615 (0.15238, 0.13145 to
// 0.82084), Brennan-Prediger 0.475 (0.15115, 0.13307 to 0.81693), alpha
// 0.48588 (0.14948, 0.14773 to 0.82402), percent agreement 0.65 (0.10077,
// 0.42205 to 0.87795, tests/tools/independent_extras.py); t(9) = 2.26216.
// The counts name no raters: one line says so. Each category is rated by
// 6 subjects or fewer, below the 32 that the coverage benchmark asks for.
TEST(IntervalSection, ThreeCategories) {
    // Each row is a subject and adds up to 4. Percent agreement can be followed by hand: the rows'
    // shares of agreeing pairs are 1, 0.5, 1, 0.5, 1/6, 1, 1/3, 0.5, 1 and 0.5, together 6.5 over
    // 10 subjects, hence 0.65. Categories 1 and 2 are used by six subjects each, category 3 by
    // five.
    const count_matrix m = count_matrix_of({{4, 0, 0}, {3, 1, 0}, {0, 4, 0}, {0, 3, 1}, {1, 1, 2},
                                            {0, 0, 4}, {2, 2, 0}, {0, 1, 3}, {4, 0, 0}, {1, 0, 3}});
    const kappa_results classic = compute_kappa(m.counts.rows, m.n_categories);
    // The interval calculation takes the classic results as input, so the test stops here if they
    // are not defined, rather than going on to compare a table built from them.
    ASSERT_EQ(classic.status, kappa_status::defined);
    // The intervals need both the folded rows and the classic results, so compute_kappa has to run
    // first. For the overall kappa, 2.26216 times 0.14948 is about 0.338, which around 0.4727
    // gives the 0.135 and 0.811 expected below.
    agreement_intervals r = compute_agreement_intervals(fold_rows(m.counts.rows, m.n_categories), classic, 95);
    // This has to follow the calculation, since it changes the finished results: the Cohen/Conger
    // line then shows dashes and gets the note about the count form.
    raters_not_identified(r);
    // Notes are numbered in the order in which the table first needs them, and lines with the same
    // reason share a number: the three categories all carry (1), and the raters' note becomes (2).
    EXPECT_EQ(section_of(r),
              with_crlf("*** Confidence intervals ***\n"
                        "\n"
                        "Estimate              Value     s.e.      95% interval\n"
                        "Kappa, category # 1   0.538     0.193     0.100     0.975     (1)\n"
                        "Kappa, category # 2   0.365     0.214     -0.120    0.850     (1)\n"
                        "Kappa, category # 3   0.506     0.177     0.106     0.906     (1)\n"
                        "\n"
                        "Kappa, overall        0.473     0.149     0.135     0.811\n"
                        "\n"
                        "Gwet's AC1            0.476     0.152     0.131     0.821\n"
                        "Brennan-Prediger      0.475     0.151     0.133     0.817\n"
                        "Krippendorff's alpha  0.486     0.149     0.148     0.824\n"
                        "Percent agreement     0.650     0.101     0.422     0.878\n"
                        "Cohen/Conger kappa    -         -         -         -         (2)\n"
                        "\n"
                        "Method: linearized standard errors over subjects (not under H0); 95% intervals: "
                        "estimate +/- t x s.e., t of Student's t with 9 degrees of freedom, clipped to [-1, 1] "
                        "(percent agreement to [0, 1]).\n"
                        "(1) few subjects rate this category: the interval may be too narrow, see --bootstrap.\n"
                        "(2) raters are not identified in the count form.\n"
                        "\n"));
}

// Builds an estimate that has a value, a standard error and an interval, exactly as given. Nothing
// ties the bounds to the standard error: 0.5 with 0.125 may stand beside 0.2 and 0.8. The tests
// below use it to fix what is printed without any calculation, so their figures are samples for
// the layout and not statistics to verify.
estimate known(double value, double se, double lower, double upper, int df,
               estimate_note note = estimate_note::none) {
    estimate e;
    // Both flags are set by hand, as the number fields alone do not say whether a figure exists.
    // Estimates lacking a standard error or a value come from value_only and undefined_estimate
    // instead, and print dashes.
    e.has_value = true;
    e.value = value;
    e.has_se = true;
    e.se = se;
    e.lower = lower;
    e.upper = upper;
    e.df = df;
    e.note = note;
    return e;
}

// Covers the two ways a line loses figures, a value without a standard error and no value at all,
// and how their reasons are numbered. Zero width occurs on category 1, category 4 and percent
// agreement, yet keeps the number (1) it got first; the other reasons then take 2, 3 and 4 from
// the top down.
TEST(IntervalSection, DashesAndTheirReasonsAsNumberedNotes) {
    agreement_intervals r;
    // A level with a decimal must appear unrounded in the column heading and in the method line,
    // which both print it as 97.5%.
    r.level = 97.5;
    // The section's own degrees of freedom equal those of each estimate below, so the method line
    // names 11 once, without a list of exceptions in brackets.
    r.df = 11;
    // Category 3 has an end at exactly -1 and no note, so reaching the limit is not in itself
    // something to explain. Its upper end 0.8754 shows the rounding to three decimals, 0.875.
    r.category = {known(1, 0, 1, 1, 11, estimate_note::zero_width), value_only(0, estimate_note::unused_category, 11),
                  known(-0.25, 0.5, -1, 0.8754, 11), known(1, 0, 1, 1, 11, estimate_note::zero_width)};
    // These match the estimates above, which keeps the note on 32-bit arithmetic out of this
    // table. A value that printed differently would add a note and shift the numbers of those
    // after it.
    r.category_classic = {1, 0, -0.25, 1};
    r[overall] = known(0.5, 0.125, 0.2, 0.8, 11);
    r.overall_classic = 0.5;
    r[gwet_ac1] = known(0.6, 0.1, 0.4, 0.8, 11);
    r[brennan_prediger] = known(0.55, 0.1, 0.35, 0.75, 11);
    // Here the value itself is missing, so the line has four dashes, one more than a line made by
    // value_only, which still prints its value.
    r[krippendorff_alpha] = undefined_estimate(estimate_note::no_chance_disagreement, 11);
    // Numbers of ratings that vary show Fleiss' kappa weighting subjects
    // equally; three raters, Conger's kappa.
    r[percent_agreement] = known(1, 0, 1, 1, 11, estimate_note::zero_width);
    // The flag, not the estimate stored below, is what the data say about unequal numbers of
    // ratings; the line "Fleiss, subject mean" appears between percent agreement and the
    // rater-based kappa.
    r.ratings_vary = true;
    r[fleiss_subject_weighted] = known(0.45, 0.2, 0.01, 0.89, 11);
    // The number of raters goes with the name on the last line: three give "Conger's kappa", while
    // the tests with two raters expect "Cohen's kappa".
    r.raters = 3;
    r[conger] = value_only(0.3, estimate_note::too_few_subjects, 11);
    EXPECT_EQ(section_of(r),
              with_crlf("*** Confidence intervals ***\n"
                        "\n"
                        "Estimate              Value     s.e.      97.5% interval\n"
                        "Kappa, category # 1   1.000     0.000     1.000     1.000     (1)\n"
                        "Kappa, category # 2   0.000     -         -         -         (2)\n"
                        "Kappa, category # 3   -0.250    0.500     -1.000    0.875\n"
                        "Kappa, category # 4   1.000     0.000     1.000     1.000     (1)\n"
                        "\n"
                        "Kappa, overall        0.500     0.125     0.200     0.800\n"
                        "\n"
                        "Gwet's AC1            0.600     0.100     0.400     0.800\n"
                        "Brennan-Prediger      0.550     0.100     0.350     0.750\n"
                        "Krippendorff's alpha  -         -         -         -         (3)\n"
                        "Percent agreement     1.000     0.000     1.000     1.000     (1)\n"
                        "Fleiss, subject mean  0.450     0.200     0.010     0.890\n"
                        "Conger's kappa        0.300     -         -         -         (4)\n"
                        "\n"
                        "Method: linearized standard errors over subjects (not under H0); 97.5% intervals: "
                        "estimate +/- t x s.e., t of Student's t with 11 degrees of freedom, clipped to [-1, 1] "
                        "(percent agreement to [0, 1]).\n"
                        "(1) standard error 0, the interval has zero width.\n"
                        "(2) nobody used the category, no interval.\n"
                        "(3) chance agreement is 1, the coefficient is undefined.\n"
                        "(4) fewer than two subjects with two or more ratings, no standard error.\n"
                        "\n"));
}

// Three things meet here: labels that are too long or not printable, values that round to zero,
// and estimates with differing degrees of freedom. The name column takes 20 characters and two
// spaces follow it, so figures start at the same place whatever the label holds.
TEST(IntervalSection, LabelsCutToTheColumnAndTheClassicValuesNoted) {
    // A kappa whose double value prints differently from the results
    // section's 32-bit value refers to the note on the two; a value below
    // -1 keeps its lower end and says so.
    agreement_intervals r;
    // The results are filled in by hand, so the large degrees of freedom need no table of
    // thousands of subjects.
    r.df = 2999;
    // The lower end -61.090 is printed in full. At seven characters it still fits its column, so
    // the upper end beside it stays in line.
    estimate below = known(-25.51, 17.93, -61.09, 1, 2999);
    // The note on the unclipped end hangs on this flag, which known leaves alone; without it the
    // line would carry no reason for an end below -1.
    below.unclipped_lower = true;
    // A tiny negative value keeps its sign when rounded, so -1.3e-5 is expected as -0.000 and not
    // as 0.000.
    r.category = {known(-1.3e-5, 1.3e-5, -3.9e-5, 1.3e-5, 2999), below,
                  known(0.25, 0.1, 0.05, 0.45, 2999)};
    // Only the first entry differs in print from its estimate: 0.0013429 rounds to 0.001 against
    // -0.000, so that line alone refers to the 32-bit note. The other two are equal to their
    // estimates.
    r.category_classic = {0.0013429, -25.51, 0.25};
    r[overall] = known(-1.3e-5, 1.3e-5, -3.9e-5, 1.3e-5, 2999);
    // The counterpart of category 1: -0.0004 is not equal to -1.3e-5, but both print as -0.000, so
    // the overall line must carry no note. The comparison is of printed figures, not of the
    // numbers behind them.
    r.overall_classic = -0.0004;
    r[gwet_ac1] = known(0.6, 0.1, 0.4, 0.8, 2999);
    r[brennan_prediger] = known(0.55, 0.1, 0.35, 0.75, 2999);
    // Alpha has fewer degrees of freedom than the section's 2999, so the method line has to name
    // its 1999 separately.
    r[krippendorff_alpha] = known(0.41, 0.11, 0.18, 0.64, 1999);
    r[percent_agreement] = known(0.7, 0.01, 0.68, 0.72, 2999);
    // Two raters who rated 1500 subjects both: Cohen's degrees of freedom.
    r.raters = 2;
    // 1500 subjects rated by both give 1499, a second exception that is listed after alpha's in
    // the same brackets.
    r[cohen] = known(0.2, 0.05, 0.1, 0.3, 1499);
    // "Kappa, " takes 7 of the 20 characters. The second label therefore keeps 13, twelve letters
    // and one \xC3\xA9 pair, which counts as one character though it is two bytes. In the third,
    // the control byte becomes the four characters \x01 and the stray \xFF becomes U+FFFD, 15
    // characters in all, so seven spaces follow.
    EXPECT_EQ(section_of(r, {"yes", "abcdefghijkl\xC3\xA9\xC3\xA9 beyond", "\x01tab\xFF"}),
              with_crlf("*** Confidence intervals ***\n"
                        "\n"
                        "Estimate              Value     s.e.      95% interval\n"
                        "Kappa, yes            -0.000    0.000     -0.000    0.000     (1)\n"
                        "Kappa, abcdefghijkl\xC3\xA9  -25.510   17.930    -61.090   1.000     (2)\n"
                        "Kappa, \\x01tab\xEF\xBF\xBD       0.250     0.100     0.050     0.450\n"
                        "\n"
                        "Kappa, overall        -0.000    0.000     -0.000    0.000\n"
                        "\n"
                        "Gwet's AC1            0.600     0.100     0.400     0.800\n"
                        "Brennan-Prediger      0.550     0.100     0.350     0.750\n"
                        "Krippendorff's alpha  0.410     0.110     0.180     0.640\n"
                        "Percent agreement     0.700     0.010     0.680     0.720\n"
                        "Cohen's kappa         0.200     0.050     0.100     0.300\n"
                        "\n"
                        "Method: linearized standard errors over subjects (not under H0); 95% intervals: "
                        "estimate +/- t x s.e., t of Student's t with 2999 degrees of freedom (alpha: 1999, "
                        "Cohen: 1499), clipped to [-1, 1] (percent agreement to [0, 1]).\n"
                        "(1) the results above are computed in 32-bit arithmetic, as in every earlier version; "
                        "this section's figures hold to double precision.\n"
                        "(2) the estimate is below -1, the lower end is not clipped at -1.\n"
                        "\n"));
}

// With two categories, Fleiss' kappa of each category equals the overall kappa, so category lines
// would only repeat it. The table must then open with the overall line, with no blank line left
// over where the categories would have stood.
TEST(IntervalSection, TwoCategoriesLeaveOutTheCategoryLinesAndAlphaNamesItsOwnDegrees) {
    agreement_intervals r;
    r.df = 19;
    // Both entries are still filled in, equal to the overall estimate, so that it is their number,
    // two, that leaves the lines out and not an empty list.
    r.category = {known(0.4, 0.1, 0.2, 0.6, 19), known(0.4, 0.1, 0.2, 0.6, 19)};
    r[overall] = known(0.4, 0.1, 0.2, 0.6, 19);
    // The 32-bit note is reached here through the overall line; in the test above it came from a
    // category.
    r.overall_classic = 0.4006;  // 0.401 in the results section
    r[gwet_ac1] = known(0.45, 0.1, 0.25, 0.65, 19);
    r[brennan_prediger] = known(0.42, 0.1, 0.22, 0.62, 19);
    // Only alpha departs from the 19 degrees, so the brackets in the method line hold one entry
    // and no mention of Cohen.
    r[krippendorff_alpha] = known(0.41, 0.11, 0.18, 0.64, 16);
    r[percent_agreement] = known(0.75, 0.05, 0.65, 0.85, 19);
    // Thirty is past the limit of 25 that the note states. The last line then bears the joint name
    // "Cohen/Conger kappa" with dashes, as it does when the raters are unknown.
    r.raters = 30;
    r[cohen] = undefined_estimate(estimate_note::too_many_raters, 19);
    EXPECT_EQ(section_of(r),
              with_crlf("*** Confidence intervals ***\n"
                        "\n"
                        "Estimate              Value     s.e.      95% interval\n"
                        "Kappa, overall        0.400     0.100     0.200     0.600     (1)\n"
                        "\n"
                        "Gwet's AC1            0.450     0.100     0.250     0.650\n"
                        "Brennan-Prediger      0.420     0.100     0.220     0.620\n"
                        "Krippendorff's alpha  0.410     0.110     0.180     0.640\n"
                        "Percent agreement     0.750     0.050     0.650     0.850\n"
                        "Cohen/Conger kappa    -         -         -         -         (2)\n"
                        "\n"
                        "Method: linearized standard errors over subjects (not under H0); 95% intervals: "
                        "estimate +/- t x s.e., t of Student's t with 19 degrees of freedom (alpha: 16), "
                        "clipped to [-1, 1] (percent agreement to [0, 1]).\n"
                        "(1) the results above are computed in 32-bit arithmetic, as in every earlier version; "
                        "this section's figures hold to double precision.\n"
                        "(2) more than 25 raters.\n"
                        "\n"));
}

// The benchmark block: each banded line's band and benchmark band. With
// standard error 0 the estimate's band holds probability 1; without a
// standard error there is no benchmark band; 0.20 is "slight" on Landis
// and Koch's scale, 0.21 "fair"; no band for percent agreement.
TEST(IntervalSection, BenchmarkBandsAfterTheNotes) {
    // Standard errors of 0 make the expected probabilities exact: the whole distribution sits on
    // one value, so each benchmark band must equal the estimate's own band with 1.000, and no
    // normal probabilities need working out.
    agreement_intervals r;
    r.df = 9;
    r.category = {known(0.2, 0, 0.2, 0.2, 9, estimate_note::zero_width), known(0.2, 0, 0.2, 0.2, 9, estimate_note::zero_width)};
    r[overall] = known(0.2, 0, 0.2, 0.2, 9, estimate_note::zero_width);
    r.overall_classic = 0.2;
    // Together with the overall 0.2 this pins the edge between two bands: 0.20 still belongs to
    // the lower one, 0.21 to the next.
    r[gwet_ac1] = known(0.21, 0, 0.21, 0.21, 9, estimate_note::zero_width);
    // The estimate's band needs a value only, the benchmark band a standard error too, so this
    // line shows "almost perfect" followed by a dash. Alpha below, with no value, shows two
    // dashes.
    r[brennan_prediger] = value_only(0.9, estimate_note::too_few_subjects, 9);
    r[krippendorff_alpha] = undefined_estimate(estimate_note::no_chance_disagreement, 9);
    // It has an estimate and a standard error like the others, so its absence from the block below
    // is the block's rule and not a matter of missing figures.
    r[percent_agreement] = known(0.6, 0, 0.6, 0.6, 9, estimate_note::zero_width);
    r.raters = 2;
    r[cohen] = known(-0.5, 0, -0.5, -0.5, 9, estimate_note::zero_width);
    const std::string text = section_of(r, {}, benchmark_scale::landis_koch);
    const std::string block =
        with_crlf("Benchmark bands of Landis and Koch: the band of the estimate, and the highest band whose probability,\n"
                  "cumulated from the top band down, reaches 95% (from the estimate's normal distribution on [-1, 1]).\n"
                  "\n"
                  "Estimate              Band                  Benchmark band (cumulative probability)\n"
                  "Kappa, overall        slight                slight (1.000)\n"
                  "Gwet's AC1            fair                  fair (1.000)\n"
                  "Brennan-Prediger      almost perfect        -\n"
                  "Krippendorff's alpha  -                     -\n"
                  "Cohen's kappa         poor                  poor (1.000)\n"
                  "\n");
    // The block has to be the very end of the section. The test stops on a mismatch and prints the
    // text, since the size check below means little unless the block is there.
    ASSERT_TRUE(text.ends_with(block)) << text;
    // Without a scale the section must be shorter by exactly the block's length. With the check
    // above, this shows that the block is appended and that the table and notes before it do not
    // grow or shrink.
    EXPECT_EQ(section_of(r).size() + block.size(), text.size());
}

// The bootstrap block: an interval that cannot be given is a dash, and its
// reason a note numbered on from the notes of the table above, in the
// words of the manual page (docs/agreon.1); a reason that concerns one of
// the two intervals only names it. An estimate the table leaves undefined
// has no replicates to leave out and no note of its own here.
TEST(IntervalSection, BootstrapReasonsAsNumberedNotes) {
    // The table part is kept plain on purpose for the numbering: one undefined estimate uses up
    // note (1), so the first bootstrap reason has to be (2).
    agreement_intervals r;
    r.df = 19;
    r.category = {known(0.4, 0.1, 0.2, 0.6, 19), known(0.4, 0.1, 0.2, 0.6, 19)};
    r[overall] = known(0.4, 0.1, 0.2, 0.6, 19);
    r.overall_classic = 0.4;
    r[gwet_ac1] = known(0.45, 0.1, 0.25, 0.65, 19);
    r[brennan_prediger] = known(0.42, 0.1, 0.22, 0.62, 19);
    r[krippendorff_alpha] = known(0.41, 0.11, 0.18, 0.64, 19);
    r[percent_agreement] = known(0.75, 0.05, 0.65, 0.85, 19);
    r.ratings_vary = true;
    // The table gives this line's reason as note (1). In the bootstrap block the same estimate has
    // dashes throughout, including the count of replicates left out, and no number.
    r[fleiss_subject_weighted] = undefined_estimate(estimate_note::not_computable, 19);
    r.raters = 2;
    r[cohen] = known(0.2, 0.05, 0.1, 0.3, 19);

    using note = bootstrap_note;
    // Gives a percentile interval and withholds the BCa one. Since the reason is set on the BCa
    // side alone, its note must begin with "BCa:". The count left out is 0 unless a test line
    // passes its own.
    const auto percentile_only = [](double lower, double upper, note bca, std::int64_t left_out = 0) {
        bootstrap_intervals b;
        b.left_out = left_out;
        b.has_percentile = true;
        b.percentile_lower = lower;
        b.percentile_upper = upper;
        b.bca_note = bca;
        return b;
    };
    // Withholds both intervals for one and the same reason. Setting it on both sides is what makes
    // the note read without "BCa:", as it then holds for the whole line.
    const auto neither = [](note why, std::int64_t left_out) {
        bootstrap_intervals b;
        b.left_out = left_out;
        b.percentile_note = why;
        b.bca_note = why;
        return b;
    };
    bootstrap_results b;
    b.replicates = 500;
    b.seed = 7;
    // This is what the words "with their raters" in the block's opening sentence answer to.
    b.rater_rows_resampled = true;
    // The categories get entries although two categories have no lines, and entries without a
    // reason, so nothing from them may turn up among the notes.
    b.category = {neither(note::none, 0), neither(note::none, 0)};
    b[overall] = percentile_only(0.3, 0.5, note::every_replicate_equal);
    // 60 of 500 replicates is 12%, above the 10% the note names, so both intervals are withheld
    // while the count itself is still shown.
    b[gwet_ac1] = neither(note::too_many_left_out, 60);
    b[brennan_prediger] = neither(note::too_few_for_level, 0);
    b[krippendorff_alpha] = percentile_only(0.2, 0.6, note::one_side_of_estimate);
    // Three of 500 is 0.6%, well within the limit, so the percentile interval stands. The line's
    // note concerns the leave-one-out values and not the replicates left out.
    b[percent_agreement] = percentile_only(0.65, 0.85, note::leave_one_out_undefined, 3);
    // A reason is set here, yet no note may come of it, because the table above has already
    // explained why the estimate is undefined.
    b[fleiss_subject_weighted] = neither(note::estimate_undefined, 0);
    b[cohen] = percentile_only(0.1, 0.3, note::adjusted_limit_outside);
    // Six lines have reasons, numbered (2) to (7) from the top down. The table's notes follow its
    // own method line and the block's notes follow the block's, but the numbers run through both.
    EXPECT_EQ(section_of(r, {}, benchmark_scale::none, &b),
              with_crlf("*** Confidence intervals ***\n"
                        "\n"
                        "Estimate              Value     s.e.      95% interval\n"
                        "Kappa, overall        0.400     0.100     0.200     0.600\n"
                        "\n"
                        "Gwet's AC1            0.450     0.100     0.250     0.650\n"
                        "Brennan-Prediger      0.420     0.100     0.220     0.620\n"
                        "Krippendorff's alpha  0.410     0.110     0.180     0.640\n"
                        "Percent agreement     0.750     0.050     0.650     0.850\n"
                        "Fleiss, subject mean  -         -         -         -         (1)\n"
                        "Cohen's kappa         0.200     0.050     0.100     0.300\n"
                        "\n"
                        "Method: linearized standard errors over subjects (not under H0); 95% intervals: "
                        "estimate +/- t x s.e., t of Student's t with 19 degrees of freedom, "
                        "clipped to [-1, 1] (percent agreement to [0, 1]).\n"
                        "(1) not computable for these data.\n"
                        "\n"
                        "Subject bootstrap: 500 resamples of the subjects with their raters, seed 7; 95% intervals.\n"
                        "\n"
                        "Estimate              Percentile          BCa                 Left out\n"
                        "Kappa, overall        0.300     0.500     -         -         0         (2)\n"
                        "Gwet's AC1            -         -         -         -         60        (3)\n"
                        "Brennan-Prediger      -         -         -         -         0         (4)\n"
                        "Krippendorff's alpha  0.200     0.600     -         -         0         (5)\n"
                        "Percent agreement     0.650     0.850     -         -         3         (6)\n"
                        "Fleiss, subject mean  -         -         -         -         -\n"
                        "Cohen's kappa         0.100     0.300     -         -         0         (7)\n"
                        "\n"
                        "Method: percentile, the replicates' order statistics at the level's tails; BCa, the same\n"
                        "corrected for bias and for skewness (the jackknife's acceleration). Left out: the replicates\n"
                        "where the estimate is undefined, not counted in its intervals.\n"
                        "(2) BCa: every replicate equal.\n"
                        "(3) more than 10% of the replicates left out.\n"
                        "(4) too few replicates for the level.\n"
                        "(5) BCa: every replicate on one side of the estimate.\n"
                        "(6) BCa: a leave-one-out value undefined.\n"
                        "(7) BCa: an adjusted limit outside the replicates.\n"
                        "\n"));
}

// The cut counts characters after unprintable bytes have been rewritten, not bytes of the input.
// That is why the last case ends in a lone backslash: 19 characters come before \x7F, and only the
// first of the four that stand for it fits in 20.
TEST(LineName, CutAtACharacterBoundary) {
    struct name_case {
        const char* name;
        const char* shown;
    };
    // The cases go from a name that fits, through cuts in one-byte and two-byte text, to a
    // sequence that breaks off, where each of the two stray bytes is replaced by a U+FFFD of its
    // own.
    const name_case cases[] = {
        {"Kappa, yes", "Kappa, yes"},
        {"Kappa, 12345678901234", "Kappa, 1234567890123"},           // 20 characters
        {"Kappa, \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "Kappa, \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"Kappa, \xE2\x82\xAC", "Kappa, \xE2\x82\xAC"},              // a three-byte character kept whole
        {"Kappa, \xE2\x82", "Kappa, \xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut sequence: not UTF-8, U+FFFD each
        {"Kappa, 123456789012\x7F", "Kappa, 123456789012\\"},        // \x7F would pass the column
    };
    // The input name is added to the failure message, as the loop reports the same source line for
    // whichever case fails.
    for (const name_case& c : cases) EXPECT_EQ(line_name(c.name), c.shown) << c.name;
}

// The level is written with as few digits as identify it. 95 gets no decimal point, and 99.9,
// which has no exact binary form, must not show the digits of its nearest double.
TEST(LevelText, ShortestDecimal) {
    EXPECT_EQ(level_text(95), "95");
    EXPECT_EQ(level_text(97.5), "97.5");
    EXPECT_EQ(level_text(99.9), "99.9");
    EXPECT_EQ(level_text(68.27), "68.27");
}

}  // namespace
