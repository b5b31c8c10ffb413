// SPDX-License-Identifier: Apache-2.0
#include "import/count_cells.h"

#include <string>

namespace table_import {

namespace {

// Whether a cell holds no count: empty, or a missing marker.
bool holds_no_count(label_set& labels, std::string_view text) {
    if (text.empty()) return true;
    // Missing markers sit in the same index as the category names, told apart by the number
    // missing_value.
    const std::int32_t* n = find_text(labels.index, text);
    return n != nullptr && *n == missing_value;
}

}  // namespace

bool read_whole(std::string_view text, std::int64_t& value) {
    // 2^53 is 9007199254740992, 16 digits; any 16 digits fit 64 bits, so the loop can't overflow
    // before the final comparison. Leading zeros count towards the 16.
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (const char c : text) {
        // `value` is already overwritten here: "12x" leaves 12 in it, so it means something only
        // on true.
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max_cell_value;
}

std::int64_t count_in(label_set& labels, const message_start& m, const table_row& row, std::size_t c) {
    const std::string_view text = row.cells[c].text;
    // Tested before the digits, so with 99 as a missing marker a cell "99" counts 0, not 99.
    if (holds_no_count(labels, text)) return 0;
    std::int64_t value = 0;
    if (!read_whole(text, value)) {
        fail_at(m, row.line, static_cast<std::int64_t>(c + 1),
                quoted(text) + " is not a count (a whole number from 0 to 2^53)");
    }
    return value;
}

std::int32_t category_column(label_set& labels, const message_start& m, std::int64_t line, std::size_t c,
                             std::string_view name) {
    const auto column = static_cast<std::int64_t>(c + 1);
    if (name.empty()) fail_at(m, line, column, "a column without a category name");
    const std::int32_t* found = find_text(labels.index, name);
    // Comes before the fixed set's return, which would otherwise hand missing_value to callers
    // that index by label number.
    if (found != nullptr && *found == missing_value) {
        fail_at(m, line, column, quoted(name) + " is a missing marker, not a category: see --missing");
    }
    if (labels.fixed) {
        // fail_at ends the run, so `found` is not null below.
        if (found == nullptr) fail_at(m, line, column, quoted(name) + " is not one of --categories");
        return *found;
    }
    if (found != nullptr) fail_at(m, line, column, "the category " + quoted(name) + " heads two columns");
    return look_up_label(labels, name, m, line, column);
}

}  // namespace table_import
