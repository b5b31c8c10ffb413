// SPDX-License-Identifier: Apache-2.0
// The data file of an import: comment lines that say where it comes from
// and what each number stands for, the TITLE line, the header and the data
// in the code form (or the count form). Every line ends in CR LF. Control
// bytes (CR, LF, Ctrl-Z, tab and the others below 0x20, and 0x7F) in the
// texts written are replaced by a blank, so that no text can end a line,
// start a header line or end the file.
#pragma once

#include <string_view>

#include "datafile/import_marker.h"
#include "import/imported_ratings.h"
#include "base/text_output.h"

// Writes the data file of `ratings`, imported from `ratings_path`, with
// `title` on its TITLE line.
void write_data_file(text_output& out, const imported_ratings& ratings, std::string_view ratings_path,
                     std::string_view title);
