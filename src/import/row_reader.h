// SPDX-License-Identifier: Apache-2.0
// The rows of a table as an import reads them: a fault of the table, or
// a row of the wrong width, ends the run with its message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "import/csv_table.h"
#include "import/table_messages.h"

namespace table_import {

// Ends the run: `row` has not `width` cells, the width of the header (with
// `header`), of the first row, or of the long layout.
[[noreturn, gnu::noinline]] void fail_width(const message_start& m, const table_row& row, std::size_t width,
                                            bool long_layout, bool header);

// The message of a fault of the table that ended its reading (not
// table_fault::none).
[[gnu::noinline]] void fail_reading(const message_start& m, const table_error& e);

// Ends the run unless `row` has `width` cells (see fail_width).
inline void check_width(const message_start& m, const table_row& row, std::size_t width, bool long_layout, bool header) {
    if (row.cells.size() != width) fail_width(m, row, width, long_layout, header);
}

// The rows of the table, with its faults as messages; `line` is where the
// reading stands, for a message about memory.
struct row_reader {
    table_reader& table;
    const message_start& m;
    std::int64_t line = 1;

    // The next row, false at the end of the table.
    bool next(table_row& row) {
        line = table.line;
        if (next_row(table, row)) {
            line = row.line;
            return true;
        }
        if (table.error.fault != table_fault::none) fail_reading(m, table.error);
        return false;
    }
};

}  // namespace table_import
