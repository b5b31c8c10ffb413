// SPDX-License-Identifier: Apache-2.0
// The count matrix and the count form of the data (TABLE 2).
#pragma once

struct run_context;

// Obtains the count matrix (n_subjects rows of n_categories cells), sets
// every cell to 0 and fills it with the reader of the form that
// table_type names.
void read_data(run_context& ctx);

// SUBJECTS rows of CATEGORIES counts: the number of raters who put the
// subject into each category. Each echo row holds one subject.
void read_count_form(run_context& ctx);
