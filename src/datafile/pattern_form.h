// SPDX-License-Identifier: Apache-2.0
// The pattern form of the data (TABLE 4).
#pragma once

struct run_context;

// Rows of RATERS codes followed by a frequency: the number of subjects that
// received this pattern, filled one after the other. The rows go on until
// the frequencies add up to SUBJECTS; nothing after that row is read. A
// frequency that goes past SUBJECTS ends the run with
// "Data  error in input file...".
void read_pattern_form(run_context& ctx);
