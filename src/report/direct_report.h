// SPDX-License-Identifier: Apache-2.0
// The head of the report of a table analysed directly, with its results
// section.
#pragma once

#include <string_view>

struct direct_table;
struct direct_results;
struct results_figures;
struct text_output;

// Writes the report of `table` (of the layout named `layout`) up to the
// end of the results section of `results` (status `defined`) and its
// `figures`: the title line, the title, a line naming the table, its
// layout and size, the line saying why it was analysed directly, the
// ratings of each category with its label, and the results section.
void write_direct_report(text_output& out, const direct_table& table, std::string_view layout,
                         const direct_results& results, const results_figures& figures);
