// SPDX-License-Identifier: Apache-2.0
// Standard errors that do not assume kappa = 0, by linearization over
// subjects, and confidence intervals for the kappas of the results section
// and for the other agreement coefficients. The derivation is in
// docs/intervals.md.
#pragma once

#include "stats/interval_record.h"

struct kappa_results;
struct run_context;
struct subject_cells;

// The linearized standard errors of the per-category and overall kappas,
// computed in double from the counts, and their intervals at `level`
// percent, centred on the stored kappas of `classic` (whose status must be
// `defined`). Fills `category` and `overall`, and `level`, `df`, `t` and
// the rating counts.
void kappa_intervals(const subject_cells& cells, const kappa_results& classic, double level,
                     agreement_intervals& out);

// Everything above and the other coefficients (stats/other_coefficients.h)
// for the counts of `ctx`. Changes nothing of `classic`.
agreement_intervals compute_agreement_intervals(const run_context& ctx, const kappa_results& classic,
                                                double level);
