// SPDX-License-Identifier: Apache-2.0
// The report section of the confidence intervals (--ci), written after
// the results section.
#pragma once

#include <string>

struct agreement_intervals;
struct text_output;

// The level as the report and the JSON give it: the shortest decimal that
// reads back as `level` (95, 97.5).
std::string level_text(double level);

// Writes the heading; for three categories or more one line per category's
// kappa; the overall kappa; Gwet's AC1, Brennan-Prediger and Krippendorff's
// alpha; each with its value, standard error and interval (a dash where a
// number is undefined); then the level and the method in one line and one
// line for each number that is missing or whose interval has zero width,
// with its reason. The section ends with an empty line.
void write_interval_section(text_output& out, const agreement_intervals& intervals);
