// SPDX-License-Identifier: Apache-2.0
// The check of the subjects and the category totals of the report.
#pragma once

struct run_context;

// Ends the run with "Subject without rating..." at the first subject whose
// counts are all 0; otherwise writes the number of ratings per category and
// in all, and the ratings per rater (the total divided by RATERS).
void write_category_totals(run_context& ctx);
