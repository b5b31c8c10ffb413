// SPDX-License-Identifier: Apache-2.0
// The results section of the report.
#pragma once

#include "stats/results_figures.h"

struct text_output;

// Writes the results section from its figures: the heading, the table of
// the categories when there are more than two, then Po, Pe, the overall
// kappa, its null standard error, z and p. The classic run and a direct
// analysis both write it so.
void write_results(text_output& out, const results_figures& figures);
