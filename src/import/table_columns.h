// SPDX-License-Identifier: Apache-2.0
// The columns that options name by a header name or a number from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "import/csv_table.h"
#include "import/table_messages.h"

namespace table_import {

// The column, from 0, that `name` names for `option`: a header name (with
// a header) or a number from 1, in a table whose first row is `first`.
std::size_t column_named(const message_start& m, const table_row& first, bool header, const std::string& name,
                         std::string_view option);

}  // namespace table_import
