// SPDX-License-Identifier: Apache-2.0
#include "import/ratings_import.h"

#include <new>

#include "import/counts_layout.h"
#include "import/crosstab_layout.h"
#include "import/long_layout.h"
#include "import/row_reader.h"
#include "import/table_messages.h"
#include "import/wide_layout.h"

using namespace table_import;

imported_ratings import_ratings(table_reader& table, const import_options& options, std::string_view table_name) {
    const message_start m{"Table " + quoted(table_name)};
    row_reader rows{table, m};
    try {
        switch (options.layout) {
            case table_layout::long_form: return import_long(rows, options, m, table_name);
            case table_layout::counts: return import_counts(rows, options, m);
            case table_layout::crosstab: return import_crosstab(rows, options, m);
            case table_layout::wide: break;
        }
        return import_wide(rows, options, m);
    } catch (const std::bad_alloc&) {
        // What the reader holds goes first, so that the message finds room.
        table.cells = {};
        table.buffer.reset();
        fail_at(m, rows.line, 0,
                options.per_rater ? "not enough memory to keep every rater's ratings for --per-rater: leave it out"
                                  : "not enough memory to read this table");
    }
}
