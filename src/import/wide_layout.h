// SPDX-License-Identifier: Apache-2.0
// The wide layout: a row per subject, a column per rater (the columns
// --rater-columns names, or all but the identifier's).
#pragma once

#include "import/imported_ratings.h"
#include "import/import_options.h"
#include "import/row_reader.h"
#include "import/table_messages.h"

// The code form of a data file (the count form past 25 raters) while the
// table fits one; otherwise a direct analysis.
imported_ratings import_wide(table_import::row_reader& rows, const import_options& options,
                             const table_import::message_start& m);
