// SPDX-License-Identifier: Apache-2.0
// The keyword header of the data file.
#pragma once

struct run_context;

// Finds the TITLE line, reads TABLE, CATEGORIES, RATERS and SUBJECTS with
// their values, finds the DATA line and checks the size of the count
// matrix, echoing each accepted item into the report file. Returns with the
// data file at the start of the data; ends the run (fail_run) on the first
// check that fails.
void read_header(run_context& ctx);
