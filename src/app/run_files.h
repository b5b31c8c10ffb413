// SPDX-License-Identifier: Apache-2.0
// The outputs of a run and the names they are read from and written to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/replace_file.h"

// The files of a run: where the data are read from and where the outputs
// go. Each output is written to a temporary file and put in place at the
// end of the run (base/replace_file.h).
struct run_files {
    std::string data_name;       // the data file
    std::string report_name;     // the report file
    bool default_name = false;   // the data file is agreon.in, named by no argument
    std::string json_name;       // the JSON file of --json, or empty
    // A table analysed directly: the name its data file would have, where
    // an earlier import of a table of that name may have left one.
    std::string earlier_data_name;
    std::vector<std::string> labels;  // an import's category labels, category 1 first
    std::size_t table_raters = 0;     // an import's raters where its table names them, else 0
    output_file data_file;       // an import's data file, read from its temporary file
    output_file report;          // the report, once its name is checked
    output_file json;            // the JSON file, once its name is checked: a failure then writes it
};
