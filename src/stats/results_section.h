// SPDX-License-Identifier: Apache-2.0
// The results section of the report.
#pragma once

struct kappa_results;
struct run_context;

// Writes the per-category table (for three categories or more), the
// observed and chance-expected agreement, the overall kappa, its null
// standard error, the critical ratio and the p-value into the report file,
// then releases the arrays of `results`.
void write_results(run_context& ctx, kappa_results& results);
