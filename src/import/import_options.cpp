// SPDX-License-Identifier: Apache-2.0
#include "import/import_options.h"

std::string_view layout_name(table_layout layout) {
    switch (layout) {
        case table_layout::wide: return "wide";
        case table_layout::long_form: return "long";
        case table_layout::counts: return "counts";
        case table_layout::crosstab: return "crosstab";
    }
    // Reached only by a value outside the enumerators, since each of them returns above; it falls
    // back to wide.
    return "wide";
}
