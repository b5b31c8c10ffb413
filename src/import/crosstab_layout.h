// SPDX-License-Identifier: Apache-2.0
// The crosstab layout: the square table of two raters that papers print,
// a row and a column per category.
#pragma once

#include "import/imported_ratings.h"
#include "import/import_options.h"
#include "import/row_reader.h"
#include "import/table_messages.h"

// The contingency form of a data file while it fits one; otherwise a
// direct analysis.
imported_ratings import_crosstab(table_import::row_reader& rows, const import_options& options,
                                 const table_import::message_start& m);
