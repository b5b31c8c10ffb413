// SPDX-License-Identifier: Apache-2.0
// The layouts of a table that hold counts rather than ratings: a row per
// subject with its number of ratings in each category (counts, with
// --weight a row standing for several subjects), and the square table of
// two raters that papers print (crosstab).
#pragma once

#include "import/imported_ratings.h"
#include "import/direct_reason.h"
#include "import/direct_rows.h"
#include "import/label_set.h"
#include "import/row_reader.h"
#include "import/subject_ids.h"
#include "import/table_columns.h"
#include "import/table_limits.h"
#include "import/table_messages.h"

// The counts layout: the count form of a data file while it fits one,
// each row repeated its weight times; otherwise a direct analysis.
imported_ratings import_counts(table_reading::row_reader& rows, const import_options& options,
                               const table_reading::message_start& m);

// The crosstab layout: the contingency form of a data file while it fits
// one; otherwise a direct analysis.
imported_ratings import_crosstab(table_reading::row_reader& rows, const import_options& options,
                                 const table_reading::message_start& m);
