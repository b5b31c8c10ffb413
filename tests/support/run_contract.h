// SPDX-License-Identifier: Apache-2.0
// What every run must leave behind, whatever its data file held.
#pragma once

#include <optional>
#include <string>

// The observable outcome of one run.
struct run_outcome {
    int status = -1;
    std::string out;                    // the standard output
    std::string err;                    // the error stream
    std::string report_name;            // the report name the run derives
    std::optional<std::string> report;  // the report file, when it exists
    std::string data_before;            // the data file (for an import: the table) before the run
    std::optional<std::string> data_after;
    bool import = false;                      // a run with --import
    bool intervals = false;                   // a run with --ci: the interval section follows the results
    std::optional<std::string> written_data;  // an import's data file, when it exists after the run
};

// Empty when `outcome` keeps the contract, otherwise what it breaks:
// a completed run has status 0, the title and completion lines on the
// standard output, nothing on the error stream and a complete report; a
// failed run has status 1, only the title line on the standard output,
// exactly one error block with a known message on the error stream and,
// when the report was opened, the report ending in a line end and that
// message; a usage error has status 2, nothing on the standard output, one
// line naming --help on the error stream and no report. The data file is
// never changed. An import that fails with a message of its own leaves only
// the title line on the standard output, no data file and no report; one
// that wrote its data file has the summary line after the title line and
// then keeps the contract of a run on that data file.
std::string check_run_contract(const run_outcome& outcome);
