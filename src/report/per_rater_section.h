// SPDX-License-Identifier: Apache-2.0
// The report section of each rater's part in the panel (--per-rater),
// written after the interval section.
#pragma once

#include <string>
#include <vector>

#include "stats/benchmark_bands.h"
#include "stats/bootstrap.h"
#include "stats/confidence_interval.h"
#include "stats/rater_agreement.h"

struct text_output;

// What the section and the JSON show of the raters.
struct per_rater_report {
    bool identified = false;                    // the raters are known: `names` and `results` hold them
    estimate_note why_not = estimate_note::none;  // why not (raters_not_identified, too_many_raters)
    std::vector<std::string> names;             // one per rater, in the order of `results`
    per_rater_results results;
};

// The sections and JSON parts beyond the interval table that a run asks for.
struct extra_sections {
    const estimate_bands* bands = nullptr;              // --benchmark
    const per_rater_report* raters = nullptr;           // --per-rater
    const bootstrap_results* bootstrap = nullptr;       // --bootstrap
};

// Whether the section and the JSON show the kappa without rater `s` and its
// change: not for a rater without a rating, whose lack changes nothing.
inline bool shows_kappa_without(const rater_summary& s) { return s.subjects > 0 && s.has_kappa_without; }

// Writes the heading, one line per rater (its number and name, the
// subjects it rated, its agreement with the others, that agreement
// corrected for the pooled chance agreement, the pooled kappa without it
// and the change, then its ratings by category), and for 25 raters or
// fewer the triangle of Cohen's kappa of each pair. Where the raters are
// not known, one line says why. The section ends with an empty line.
void write_per_rater_section(text_output& out, const per_rater_report& report, const std::vector<std::string>& labels);
