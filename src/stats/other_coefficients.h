// SPDX-License-Identifier: Apache-2.0
// Gwet's AC1, Brennan-Prediger, Krippendorff's alpha, percent agreement
// and Fleiss' kappa with subjects weighted equally, for nominal data,
// with the linearized standard errors of Gwet's Handbook of Inter-Rater
// Reliability (2014), as the R package irrCAC computes them for raw ratings.
#pragma once

struct agreement_intervals;
struct folded_rows;

// Fills `gwet_ac1`, `brennan_prediger`, `krippendorff_alpha`,
// `percent_agreement`, `fleiss_subject_weighted` and `ratings_vary` of `out`,
// with intervals at `out.level` percent (the factor `out.t` when the
// degrees of freedom are `out.df`, as kappa_intervals leaves them). q is
// the number of categories as declared, those nobody used included.
void other_coefficients(const folded_rows& rows, agreement_intervals& out);
