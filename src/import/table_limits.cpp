// SPDX-License-Identifier: Apache-2.0
#include "import/table_limits.h"

#include <string>

namespace table_import {

// Picks the message by whether --direct could still help: 65535 categories are past it and get the
// first, while 65534 get the second, which points to --id and --direct.
void fail_categories(const message_start& m, std::size_t categories) {
    if (categories > max_direct_categories) {
        fail_table(m, "has more than " + std::to_string(max_direct_categories) + " categories, which is more than can be analysed");
    }
    fail_table(m, "has " + std::to_string(categories) +
                      " categories, at most " + std::to_string(max_categories) +
                      " fit: is a column an identifier? See --id, or --direct for a table with that many categories");
}

}  // namespace table_import
