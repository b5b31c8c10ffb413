// SPDX-License-Identifier: Apache-2.0
#include "import/table_columns.h"

#include <algorithm>

namespace table_import {

// Looks for the name in the header first and reads it as a number only when no cell matches, so a
// header cell "3" in the first column gives 0, not 2.
std::size_t column_named(const message_start& m, const table_row& first, bool header, const std::string& name,
                         std::string_view option) {
    const std::size_t width = first.cells.size();
    if (header) {
        for (std::size_t c = 0; c < width; ++c) {
            if (first.cells[c].text == name) return c;
        }
    }
    // At most nine digits keep std::stoul in range, and refusing a leading zero makes n at least
    // 1, so n - 1 cannot wrap.
    const bool number = !name.empty() && name.size() <= 9 && name.front() != '0' &&
                        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) fail_table(m, "has no column " + quoted(name) + " in its header for " + std::string(option));
    const std::size_t n = std::stoul(name);
    if (n > width) {
        fail_table(m, "has " + counted(static_cast<std::int64_t>(width), "column") + ", none is number " + name + " for " +
                          std::string(option));
    }
    return n - 1;
}

}  // namespace table_import
