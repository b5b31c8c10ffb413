// SPDX-License-Identifier: Apache-2.0
// The counts layout: a row per subject with its number of ratings in each
// category (with --weight, a row standing for several subjects).
#pragma once

#include "import/imported_ratings.h"
#include "import/import_options.h"
#include "import/row_reader.h"
#include "import/table_messages.h"

// The count form of a data file while it fits one, each row repeated its
// weight times; otherwise a direct analysis.
imported_ratings import_counts(table_import::row_reader& rows, const import_options& options,
                               const table_import::message_start& m);
