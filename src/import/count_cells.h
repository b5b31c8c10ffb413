// SPDX-License-Identifier: Apache-2.0
// The cells of the layouts that hold counts (counts, crosstab): whole
// numbers, and the categories that head their columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/csv_table.h"
#include "import/label_set.h"
#include "import/table_messages.h"

namespace table_import {

// The largest count or weight a cell may hold: 2^53, so that every sum
// of them stays exact in the statistics.
constexpr std::int64_t max_cell_value = std::int64_t{1} << 53;

// A cell's whole number of 0 or more (digits only), false when it is none
// or above max_cell_value.
bool read_whole(std::string_view text, std::int64_t& value);

// The count of a cell (0 for none: empty, or a missing marker), or the run
// ends naming it.
std::int64_t count_in(label_set& labels, const message_start& m, const table_row& row, std::size_t c);

// Enters the category that heads column `c` and gives its label number:
// one of --categories when they are given, else a new label.
std::int32_t category_column(label_set& labels, const message_start& m, std::int64_t line, std::size_t c,
                             std::string_view name);

}  // namespace table_import
