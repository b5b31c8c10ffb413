// SPDX-License-Identifier: Apache-2.0
// The ratings of an import as the code form or the count form of its data
// file, the categories in their final order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/imported_ratings.h"
#include "import/table_messages.h"

namespace table_import {

// Gives the codes of the code form (subject rows of `raters` codes from 1
// in the order read, 0 for none) their categories (`category`, from
// order_categories). At most 25 ratings of a subject: no count can pass a
// limit.
void finish_code_form(imported_ratings& r, std::vector<std::uint16_t>& codes, std::size_t raters,
                      const std::vector<std::uint16_t>& category);

// Makes `r` the count form, whose subjects have at most `most_ratings`
// ratings (RATERS of the data file), each value of its cells standing for
// itself; ends the run when no subject has 2 ratings.
void finish_count_form(imported_ratings& r, const message_start& m, std::int64_t most_ratings);

}  // namespace table_import
