// SPDX-License-Identifier: Apache-2.0
// The JSON document of a run (--json): the results of a completed run, or
// the message of a failed one. One line, ending in LF.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct agreement_intervals;
struct extra_sections;
struct results_figures;

// Where a run's results come from and go.
struct json_names {
    std::string_view data_file;    // the data file as the command line named it; empty: none (null)
    std::string_view report_file;  // the report file's name
    std::string_view layout;       // an import's layout (wide, long, ...); empty: no import (null)
};

// What the document says of the run and its table beside the figures.
struct json_head {
    std::string_view title;                 // the title line as the data file holds it ("TITLE: ...")
    std::string_view analysis;              // "classic", or "direct" for a table analysed directly
    std::optional<int> table;               // the data file's form; none (null) without a data file
    std::optional<long long> raters;        // none (null) where the layout names no raters
    std::int64_t subjects = 0;
    std::int64_t most_ratings = 0;          // the most ratings of one subject
    std::span<const std::string> warnings;  // each given after "Warning: "
    std::span<const std::string> labels;    // one label per category, or none
};

// The results: the head, the results section's figures (the classic
// run's as the float's shortest decimal, a direct analysis's to 10
// significant digits), the linearized standard errors, intervals and other
// coefficients (10 significant digits), null where undefined, with a note
// giving the reason. `extra` adds each estimate's bootstrap intervals
// (--bootstrap), benchmark bands (--benchmark) and the raters' figures
// (--per-rater).
std::string results_json(const json_names& names, const json_head& head, const results_figures& figures,
                         const agreement_intervals& intervals, const extra_sections& extra);

// The document of a failed run: status "error" and the message.
std::string error_json(const json_names& names, std::string_view message);

// The JSON file's name for a report name: its ".out" replaced by ".json".
std::string json_name_for(std::string_view report_name);
