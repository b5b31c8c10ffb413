// SPDX-License-Identifier: Apache-2.0
// Standard errors that do not assume kappa = 0, by linearization over
// subjects, and confidence intervals for the kappas of the results section
// and for the other agreement coefficients. The derivation is in
// docs/intervals.md.
#pragma once

#include <span>

#include "stats/interval_record.h"

struct kappa_results;
struct folded_rows;

// The per-category and overall kappas computed in double from the folded
// counts (the classic formulas without their 32-bit stores), their
// linearized standard errors and their intervals at `level` percent,
// centred on those double values. `classic` (whose status must be
// `defined`) gives the stored kappas kept beside them and the value of a
// category nobody used. Fills `category`, `overall`, their classic values,
// and `level`, `df`, `t` and the rating counts.
void kappa_intervals(const folded_rows& rows, const kappa_results& classic, double level,
                     agreement_intervals& out);

// The same for a table analysed directly: `shown_kappas` holds the kappas
// that its results section prints (k per category, then the overall, as
// doubles), which take the place of the classic 32-bit values.
void kappa_intervals(const folded_rows& rows, std::span<const double> shown_kappas, double level,
                     agreement_intervals& out);

