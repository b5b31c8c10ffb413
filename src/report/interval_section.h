// SPDX-License-Identifier: Apache-2.0
// The report section of the confidence intervals (--ci), written after
// the results section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "stats/benchmark_bands.h"

struct agreement_intervals;
struct bootstrap_results;
struct text_output;

// The level as the report and the JSON give it: the shortest decimal that
// reads back as `level` (95, 97.5).
std::string level_text(double level);

// The name of an estimate's line as the section shows it: `name` with
// control bytes as \xHH and bytes that are not UTF-8 as U+FFFD (as in the
// JSON file), cut after 20
// characters (at a UTF-8 boundary) to fit its column.
std::string line_name(std::string_view name);

// Writes the heading and the table, one line per estimate: for three
// categories or more the kappa of each category (named by its label when
// `labels` holds one per category), the overall kappa, then Gwet's AC1,
// Brennan-Prediger and Krippendorff's alpha; each with its value, standard
// error and interval (a dash where a number is undefined) and, at the
// end, the numbers of the notes that concern it. Under the table the level
// and the method in one line, then the notes, numbered in the order they
// are first referred to: why a number is missing, why an interval has zero
// width or keeps a lower end below -1, and that a kappa prints differently
// from the results section's 32-bit value. The section ends with an empty
// line.
//
// The other coefficients are AC1, Brennan-Prediger, alpha, percent
// agreement, Fleiss' kappa with subjects weighted equally (when the
// numbers of ratings vary; otherwise it is the overall kappa), and Cohen's
// kappa (two raters) or Conger's (three or more), or one line saying why
// neither is known. With the `bands` of --benchmark a block after the notes
// gives each estimate's band and its benchmark band with its cumulative
// probability (none for percent agreement). With the `bootstrap` results
// a block before that one gives each estimate's percentile and BCa
// intervals and the replicates left out, with notes numbered on from the
// table's.
void write_interval_section(text_output& out, const agreement_intervals& intervals,
                            const std::vector<std::string>& labels = {},
                            const estimate_bands* bands = nullptr,
                            const bootstrap_results* bootstrap = nullptr);

