// SPDX-License-Identifier: Apache-2.0
// The analysis that follows the reading, the same for the classic run and
// a table analysed directly: the other coefficients, the coefficients of
// identified raters and their figures, the bootstrap, the JSON document,
// and the report's sections after the results section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "report/json_results.h"
#include "report/per_rater_section.h"
#include "stats/benchmark_bands.h"
#include "stats/bootstrap.h"
#include "stats/confidence_interval.h"
#include "stats/interval_record.h"
#include "stats/kappa.h"

struct folded_rows;
struct rater_rows;
struct results_figures;
struct text_output;

// The raters of a table read.
struct rater_input {
    const rater_rows* rows = nullptr;  // their ratings by rater, where they are identified
    std::vector<std::string> names;  // one per rater with `rows`, for --per-rater
    // Without `rows`: why (raters_not_identified or too_many_raters) and,
    // for too many, their number.
    estimate_note why_not = estimate_note::raters_not_identified;
    int count = 0;
};

struct analysis {
    agreement_intervals intervals;  // filled with the kappas' intervals before analyse()
    per_rater_report raters;
    bootstrap_results bootstrap;
    estimate_bands bands;  // with --benchmark
};

// The sections and JSON parts beyond the interval table that `options` ask for.
extra_sections extra_sections_of(const command_options& options, const analysis& a);

// Analyses the table of `counts` and `raters` with --ci or --json (the
// intervals of the kappas already in `a.intervals`); gives the JSON
// document with --json (else "") from `names`, `head` and the results
// section's `figures`.
std::string analyse(const command_options& options, const folded_rows& counts, rater_input raters,
                    const json_names& names, const json_head& head, const results_figures& figures, analysis& a);

// Writes the sections after the results section that `options` ask for
// (--ci, with --per-rater), naming the categories by `labels`.
void write_analysis_sections(text_output& out, const command_options& options, const analysis& a,
                             const std::vector<std::string>& labels);

// The message that ends a run whose statistics have `status`.
std::string_view kappa_status_message(kappa_status status);
