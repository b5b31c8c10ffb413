// SPDX-License-Identifier: Apache-2.0
// The labels of a table's cells: their numbers in the order met, the
// missing markers, the categories --categories names, and in front of
// them a small cache of the labels last met, which most cells repeat;
// at the end, the order of the categories.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_table.h"
#include "import/import_options.h"
#include "datafile/data_limits.h"
#include "import/table_limits.h"
#include "import/table_messages.h"
#include "import/text_index.h"

namespace table_import {

// The missing markers when --missing is not given (an empty cell always is one).
inline constexpr std::string_view default_missing_markers[] = {"NA", "N/A", "NaN", "."};

// The number of a missing marker and of an empty cell.
inline constexpr std::int32_t missing_value = -1;

// A text met before and its number: most cells repeat one of a few labels.
struct cache_entry {
    const char* data = nullptr;
    std::size_t size = 0;  // 0: empty (a cell looked up is never empty)
    std::int32_t value = 0;
};

// The same for a text of 1 to 3 bytes, held as one word (short_word).
struct short_entry {
    std::uint32_t word = 0;  // 0: empty (the word of a text holds its size)
    std::int32_t value = 0;
};

// The label table with the missing markers and, with --categories, the
// categories entered, in front of it a small cache of the labels last met.
// The index and the caches point into `owned` and into the options.
struct label_set {
    text_index index;
    std::deque<std::string> owned;         // the labels found in the table (stable addresses)
    std::vector<std::string_view> labels;  // in the order numbered
    std::vector<std::int64_t> first_line;  // per label: the line it was first met on (0: --categories)
    bool fixed = false;                    // --categories gave them all
    std::size_t limit = max_categories;    // the most labels (more with --direct)
    std::array<cache_entry, 256> cache{};
    std::array<short_entry, 256> short_cache{};
};

// A text of 1 to 3 bytes as one word: its first, middle and last byte,
// which are all its bytes, and its size.
inline std::uint32_t short_word(std::string_view text) {
    const auto byte = [&](std::size_t i) { return std::uint32_t{static_cast<unsigned char>(text[i])}; };
    return byte(0) | byte(text.size() / 2) << 8 | byte(text.size() - 1) << 16 |
           static_cast<std::uint32_t>(text.size()) << 24;
}

inline std::size_t cache_key(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(text[i])); };
    return (at(0) + 3 * at(text.size() - 1) + 5 * at(text.size() / 2) + 8 * text.size()) & 255;
}

inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// An integer label: an optional minus sign and digits.
bool is_integer(std::string_view text);

// Integer labels by value, equal values (01 and 1) by their bytes.
bool integer_before(std::string_view a, std::string_view b);

// The label set of a table read by `options`: the missing markers (those of
// --missing, else the default ones) and the categories of --categories.
label_set make_label_set(const import_options& options);

// Orders the labels found (unless --categories gave the order) and gives
// for each number of the reading its category, from 1.
std::vector<std::uint16_t> order_categories(label_set& set);

// The number of a cell's label from 0 on, or missing_value; a new label is
// numbered next unless --categories fixed them, and one past the limit
// ends the run.
// `text` is set to the label's own copy.
inline std::int32_t look_up_label(label_set& set, std::string_view& text, const message_start& m, std::int64_t line,
                                  std::int64_t column) {
    const text_index::slot& s = find_slot(set.index, text);
    if (s.used) {
        text = s.text;
        return s.value;
    }
    if (set.fixed) fail_at(m, line, column, quoted(text) + " is not one of --categories");
    if (set.labels.size() == set.limit) fail_categories(m, set.limit + 1);
    text = set.owned.emplace_back(text);
    set.labels.push_back(text);
    set.first_line.push_back(line);
    return add_text(set.index, text, static_cast<std::int32_t>(set.labels.size() - 1));
}

// Where the cells of a row stand, for the messages about them.
struct row_place {
    const message_start& m;
    std::int64_t line;
};

// label_number past its cache, for the cell of index `c` in its row. The
// place of the cell is taken only here, so that the caller keeps its own
// values in registers.
[[gnu::noinline]] inline std::int32_t label_number_slow(label_set& set, const table_cell& cell, const row_place& at, std::size_t c) {
    std::string_view text = cell.text;
    const auto column = static_cast<std::int64_t>(c + 1);
    if (text.size() <= 3) {
        const std::uint32_t word = short_word(text);
        const std::int32_t n = look_up_label(set, text, at.m, at.line, column);
        set.short_cache[(word * 0x9E3779B1u) >> 24] = {word, n};
        return n;
    }
    const std::int32_t n = look_up_label(set, text, at.m, at.line, column);
    set.cache[cache_key(text)] = {text.data(), text.size(), n};  // the label's own copy, which outlives the row
    return n;
}

// The number of the label of `cell`, of index `c` in its row.
[[gnu::always_inline]] inline std::int32_t label_number(label_set& set, const table_cell& cell, const row_place& at,
                                                        std::size_t c) {
    const std::string_view text = cell.text;
    if (text.empty()) return missing_value;
    if (text.size() <= 3) {
        const std::uint32_t word = short_word(text);
        const short_entry& e = set.short_cache[(word * 0x9E3779B1u) >> 24];
        if (e.word == word) return e.value;
    } else {
        const cache_entry& e = set.cache[cache_key(text)];
        if (e.size == text.size() && same_bytes(e.data, text.data(), text.size())) return e.value;
    }
    return label_number_slow(set, cell, at, c);
}

// The code form's codes of the cells [from, to) of a row (the label's
// number + 1, 0 for none) from `code` on; gives how many cells held a
// rating. (A function of its own, all in locals: a lambda's captures are
// read again from memory after each code stored.)
inline std::int64_t read_codes(label_set& set, const table_cell* cells, const row_place& at, std::size_t from,
                               std::size_t to, std::uint16_t* code) {
    std::int64_t rated = 0;
    for (std::size_t c = from; c < to; ++c) {
        const std::int32_t n = label_number(set, cells[c], at, c);
        *code++ = static_cast<std::uint16_t>(n + 1);
        rated += n >= 0;
    }
    return rated;
}

// The count form's counts of the cells [from, to) of a row, added to
// count[label number].
inline void read_counts(label_set& set, const table_cell* cells, const row_place& at, std::size_t from,
                        std::size_t to, std::int64_t* count) {
    for (std::size_t c = from; c < to; ++c) {
        const std::int32_t n = label_number(set, cells[c], at, c);
        if (n >= 0) ++count[n];
    }
}

}  // namespace table_import
