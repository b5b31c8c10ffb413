// SPDX-License-Identifier: Apache-2.0
// The contingency form of the data (TABLE 1).
#pragma once

struct run_context;

// A CATEGORIES x CATEGORIES table of two raters: the number in row a,
// column b counts the subjects that one rater put into category a and the
// other into category b. Subjects are filled in the order of the cells.
// Numbers adding up to more than SUBJECTS end the run with
// "Data  error in input file..." at the cell that goes past; fewer with
// "Incomplete data in input file..." after the table.
void read_contingency_form(run_context& ctx);
