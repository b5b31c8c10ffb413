// SPDX-License-Identifier: Apache-2.0
#include "import/row_reader.h"

#include <string>

namespace table_import {

// Turns a row of the wrong width, or a fault met by the table reader, into the message that ends
// the run. Both functions choose the words and leave the place and the ending to fail_at and
// fail_table.
void fail_width(const message_start& m, const table_row& row, std::size_t width, bool long_layout, bool header) {
    // long_layout is tested first, so header and width play no part there; with a header and a
    // width of 5 the text ends in "where the header has 5".
    fail_at(m, row.line, 0,
            counted(static_cast<std::int64_t>(row.cells.size()), "cell") +
                (long_layout ? " where the long layout has 3"
                             : (header ? " where the header has " : " where the first row has ") + std::to_string(width)));
}

// The cases need no break because fail_at and fail_table do not return; of them, table_fault::none
// alone comes back to the caller.
void fail_reading(const message_start& m, const table_error& e) {
    switch (e.fault) {
        case table_fault::none:
            return;
        case table_fault::unterminated_quote:
            fail_at(m, e.line, e.column, "a quote is not closed");
        case table_fault::text_after_quote:
            fail_at(m, e.line, e.column, "text after a closing quote");
        case table_fault::utf16:
            fail_table(m, "is UTF-16 text, save it as UTF-8");
        case table_fault::utf32:
            fail_table(m, "is UTF-32 text, save it as UTF-8");
        case table_fault::nul_byte:
            fail_at(m, e.line, e.column, "a NUL byte, this is not a text file");
        case table_fault::empty:
            fail_table(m, "is empty");
        case table_fault::line_too_long:
            fail_at(m, e.line, 0, "a line longer than 16 MiB, is this a table?");
        case table_fault::row_too_long:
            fail_at(m, e.line, 0, "a row longer than 16 MiB, is a quote not closed?");
        case table_fault::read_error:
            fail_table(m, "could not be read");
    }
}

}  // namespace table_import
