// SPDX-License-Identifier: Apache-2.0
// The messages of an import: each names the table and, where it can, the
// line and the column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/words.h"

namespace table_import {

// What every message of the import begins with.
struct message_start {
    std::string table;  // "Table 'NAME'"
};

// Ends the run with the message `what` about `line` and, from 1, `column`
// (0: the whole line).
[[noreturn]] void fail_at(const message_start& m, std::int64_t line, std::int64_t column, const std::string& what);

// Ends the run with the message `what` about the whole table.
[[noreturn]] void fail_table(const message_start& m, const std::string& what);

}  // namespace table_import
