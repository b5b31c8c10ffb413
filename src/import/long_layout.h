// SPDX-License-Identifier: Apache-2.0
// The long layout: a row per rating, naming its subject, its rater and the
// rating.
#pragma once

#include "import/imported_ratings.h"
#include "import/import_options.h"
#include "import/row_reader.h"
#include "import/table_messages.h"

#include <string_view>

// The code form of a data file (the count form past 25 raters) while the
// table fits one; otherwise a direct analysis. `table_name` is read again
// for the lines of a pair of subject and rater given twice.
imported_ratings import_long(table_import::row_reader& rows, const import_options& options,
                             const table_import::message_start& m, std::string_view table_name);
