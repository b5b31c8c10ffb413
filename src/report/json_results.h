// SPDX-License-Identifier: Apache-2.0
// The JSON document of a run (--json): the results of a completed run, or
// the message of a failed one. One line, ending in LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct agreement_intervals;
struct extra_sections;
struct kappa_results;
struct run_context;

// Where a run's results come from and go.
struct json_names {
    std::string_view data_file;    // the data file as the command line named it; empty: none (null)
    std::string_view report_file;  // the report file's name
    std::string_view layout;       // an import's layout (wide, long, ...); empty: no import (null)
};

struct direct_results;
struct direct_table;

// The results: the header values, the classic statistics as stored (the
// float's shortest decimal), the linearized standard errors, intervals and
// other coefficients (10 significant digits), null where undefined, with a
// note giving the reason. `labels`, when not empty, holds one label per
// category. `extra` adds each estimate's benchmark bands (--benchmark) and
// the raters' figures (--per-rater).
std::string results_json(const run_context& ctx, const json_names& names, const kappa_results& classic,
                         const agreement_intervals& intervals, const std::vector<std::string>& labels,
                         const extra_sections& extra);

// The results of a table analysed directly: the same keys, the results
// section's numbers in double (10 significant digits), "analysis"
// "direct", "data_file" and "table" null, "raters" null where the layout
// names none.
std::string direct_results_json(const direct_table& table, const json_names& names, const direct_results& results,
                                const agreement_intervals& intervals, const extra_sections& extra);

// The document of a failed run: status "error" and the message.
std::string error_json(const json_names& names, std::string_view message);

// The JSON file's name for a report name: its ".out" replaced by ".json".
std::string json_name_for(std::string_view report_name);
