// SPDX-License-Identifier: Apache-2.0
// From a table of raw ratings to the ratings of a data file, or to the
// folded rows of a direct analysis: the layout (wide, long, counts or
// crosstab), the subject identifiers, the missing markers, the categories
// and their order, and every limit of the data file.
//
// The table is read row by row in one pass. While it can fit a data file
// its rows are kept; from the row that breaks a limit on (or from the
// first with --direct) rows of the same shape are kept once with their
// number of subjects, and at the end the table goes to a direct analysis.
// Only more than 25 categories (without --direct) stop the reading where
// they are met.
#pragma once

#include <string_view>

#include "import/csv_table.h"
#include "import/imported_ratings.h"
#include "import/import_options.h"

// Reads the rows of `table` to their end and builds their ratings by
// `options`: for the data file while the table fits one, otherwise (or
// with --direct) folded for a direct analysis. Ends the run through
// fatal_error with a message that names `table_name` and, where it can,
// the line and column: a fault of the table, a limit broken that a
// direct analysis does not lift, or memory that ran out while reading.
imported_ratings import_ratings(table_reader& table, const import_options& options, std::string_view table_name);

