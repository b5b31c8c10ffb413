// SPDX-License-Identifier: Apache-2.0
#include "import/table_messages.h"

#include "base/fatal_error.h"

namespace table_import {

void fail_at(const message_start& m, std::int64_t line, std::int64_t column, const std::string& what) {
    std::string message = m.table + " line " + std::to_string(line);
    if (column > 0) message += " column " + std::to_string(column);
    fatal_error(message + ": " + what + "...");
}

void fail_table(const message_start& m, const std::string& what) {
    fatal_error(m.table + " " + what + "...");
}

}  // namespace table_import
