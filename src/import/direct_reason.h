// SPDX-License-Identifier: Apache-2.0
// Why a table is analysed directly rather than through a data file.
#pragma once

#include <string>

#include "import/import_options.h"
#include "import/table_limits.h"

namespace table_import {

// Why a table of `size` is analysed directly, or "" when it fits a data
// file; the first limit broken, in the order below, with the final numbers.
std::string direct_reason(const import_options& options, const table_size& size);

// The checks at the end of a table's reading that hold for a data file and
// a direct analysis alike; gives why the table is analysed directly, or ""
// when it goes to a data file (whose limits it then keeps).
std::string end_of_reading(const message_start& m, const import_options& options, const table_size& size);

}  // namespace table_import
