// SPDX-License-Identifier: Apache-2.0
// What every layout of an import shares while it reads a table: the
// messages that name the table, line and column; the table of labels with
// the missing markers and a cache of the labels last met; the order of the
// categories; the columns named by options; the subjects' identifiers met.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv_table.h"
#include "import/imported_ratings.h"
#include "import/import_options.h"
#include "base/fatal_error.h"

namespace table_reading {

// A map from texts to numbers: open addressing over a power-of-two table.
struct text_index {
    struct slot {
        std::string_view text;
        std::int32_t value = 0;
        bool used = false;
    };
    std::vector<slot> slots = std::vector<slot>(64);
    std::size_t count = 0;
};

inline std::size_t text_hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037u;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

inline text_index::slot& find_slot(text_index& index, std::string_view text) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = text_hash(text) & mask;; i = (i + 1) & mask) {
        text_index::slot& s = index.slots[i];
        if (!s.used || s.text == text) return s;
    }
}

// The number of `text`, or nullptr when it has none.
inline const std::int32_t* find_text(text_index& index, std::string_view text) {
    const text_index::slot& s = find_slot(index, text);
    return s.used ? &s.value : nullptr;
}

// Enters `text` with `value` unless it is there; gives its number.
inline std::int32_t add_text(text_index& index, std::string_view text, std::int32_t value) {
    text_index::slot* s = &find_slot(index, text);
    if (s->used) return s->value;
    if (2 * (index.count + 1) > index.slots.size()) {
        std::vector<text_index::slot> old(index.slots.size() * 2);
        old.swap(index.slots);
        for (const text_index::slot& o : old) {
            if (o.used) find_slot(index, o.text) = o;
        }
        s = &find_slot(index, text);
    }
    *s = {text, value, true};
    ++index.count;
    return value;
}

constexpr std::int32_t missing_value = -1;

inline std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

inline std::string plural(std::int64_t n, std::string_view noun) {
    std::string text = std::to_string(n) + " " + std::string(noun);
    if (n != 1) text += "s";
    return text;
}

// What every message of the import begins with.
struct message_start {
    std::string table;  // "Table 'NAME'"
};

[[noreturn]] inline void fail_at(const message_start& m, std::int64_t line, std::int64_t column, const std::string& what) {
    std::string message = m.table + " line " + std::to_string(line);
    if (column > 0) message += " column " + std::to_string(column);
    fatal_error(message + ": " + what + "...");
}

[[noreturn]] inline void fail_table(const message_start& m, const std::string& what) {
    fatal_error(m.table + " " + what + "...");
}

// An integer label: an optional minus sign and digits.
inline bool is_integer(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Integer labels by value, equal values (01 and 1) by their bytes.
inline bool integer_before(std::string_view a, std::string_view b) {
    const bool a_negative = a.starts_with('-');
    const bool b_negative = b.starts_with('-');
    std::string_view da = a.substr(a_negative ? 1 : 0);
    std::string_view db = b.substr(b_negative ? 1 : 0);
    while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
    while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
    const bool a_below_zero = a_negative && da != "0";
    const bool b_below_zero = b_negative && db != "0";
    if (a_below_zero != b_below_zero) return a_below_zero;
    if (da != db) {
        const bool magnitude_less = da.size() != db.size() ? da.size() < db.size() : da < db;
        return a_below_zero ? !magnitude_less : magnitude_less;
    }
    return a < b;
}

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

// The most categories of a direct analysis (its codes are 16 bits).
inline constexpr std::size_t max_direct_categories = 65534;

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

inline label_set make_label_set(const import_options& options) {
    label_set set;
    if (options.direct) set.limit = max_direct_categories;
    // A category named by --categories is one even when it is a default
    // marker (the command line refuses one that --missing names too).
    if (options.categories) {
        set.fixed = true;
        for (const std::string& label : *options.categories) {
            set.labels.push_back(label);
            set.first_line.push_back(0);
            add_text(set.index, label, static_cast<std::int32_t>(set.labels.size() - 1));
        }
    }
    if (options.missing) {
        for (const std::string& marker : *options.missing) add_text(set.index, marker, missing_value);
    } else {
        for (std::string_view marker : default_missing_markers) add_text(set.index, marker, missing_value);
    }
    return set;
}

[[noreturn]] inline void fail_categories(const message_start& m, std::size_t categories) {
    if (categories > max_direct_categories) {
        fail_table(m, "has more than " + std::to_string(max_direct_categories) + " categories, which is more than can be analysed");
    }
    fail_table(m, "has " + std::to_string(categories) +
                      " categories, at most 25 fit: is a column an identifier? See --id, or --direct for a table with "
                      "that many categories");
}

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
inline std::int64_t read_codes(label_set& set, const table_cell* cells, const row_place& at, std::size_t from, std::size_t to,
                        std::uint16_t* code) {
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
inline void read_counts(label_set& set, const table_cell* cells, const row_place& at, std::size_t from, std::size_t to,
                 std::int64_t* count) {
    for (std::size_t c = from; c < to; ++c) {
        const std::int32_t n = label_number(set, cells[c], at, c);
        if (n >= 0) ++count[n];
    }
}

// Orders the labels found (unless --categories gave the order) and gives
// for each number of the reading its category, from 1.
inline std::vector<std::uint16_t> order_categories(label_set& set) {
    std::vector<std::uint16_t> category(set.labels.size());
    std::vector<std::size_t> order(set.labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!set.fixed) {
        const bool numeric = std::all_of(set.labels.begin(), set.labels.end(), is_integer);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return numeric ? integer_before(set.labels[a], set.labels[b]) : set.labels[a] < set.labels[b];
        });
    }
    std::vector<std::string_view> ordered;
    for (std::size_t i = 0; i < order.size(); ++i) {
        category[order[i]] = static_cast<std::uint16_t>(i + 1);
        ordered.push_back(set.labels[order[i]]);
    }
    set.labels = std::move(ordered);
    return category;
}



[[noreturn, gnu::noinline]] inline void fail_width(const message_start& m, const table_row& row, std::size_t width,
                                             bool long_layout, bool header) {
    fail_at(m, row.line, 0,
            plural(static_cast<std::int64_t>(row.cells.size()), "cell") +
                (long_layout ? " where the long layout has 3"
                             : (header ? " where the header has " : " where the first row has ") + std::to_string(width)));
}

inline void check_width(const message_start& m, const table_row& row, std::size_t width, bool long_layout, bool header) {
    if (row.cells.size() != width) fail_width(m, row, width, long_layout, header);
}

// The message of a fault of the table that ended its reading (not
// table_fault::none).
[[gnu::noinline]] inline void fail_reading(const message_start& m, const table_error& e) {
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

// The limits that a row can make certain: the subjects with a rating and

inline void add_left_out(imported_ratings& r, std::string_view id, std::int64_t line) {
    if (r.left_out.size() < max_named_left_out) {
        r.left_out.push_back({std::string(id), line});
    } else {
        ++r.left_out_unnamed;
    }
}

inline std::size_t column_named(const message_start& m, const table_row& first, bool header, const std::string& name,
                         std::string_view option) {
    const std::size_t width = first.cells.size();
    if (header) {
        for (std::size_t c = 0; c < width; ++c) {
            if (first.cells[c].text == name) return c;
        }
    }
    const bool number = !name.empty() && name.size() <= 9 && name.front() != '0' &&
                        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) fail_table(m, "has no column " + quoted(name) + " in its header for " + std::string(option));
    const std::size_t n = std::stoul(name);
    if (n > width) {
        fail_table(m, "has " + plural(static_cast<std::int64_t>(width), "column") + ", none is number " + name + " for " +
                          std::string(option));
    }
    return n - 1;
}

// The subjects' identifiers met, each as a 128-bit hash (two 64-bit hashes
// of the FNV-1a kind with different bases and steps: two identifiers share
// one by chance about once in 2^128) with the line it stands on, in a table
// of open addressing that grows at half full.
struct id_lines {
    struct entry {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::int64_t line = 0;  // 0: free
    };
    std::vector<entry> slots = std::vector<entry>(1024);
    std::size_t used = 0;
};

// Enters `id`, met on `line`; the line it was met on before, or 0.
[[gnu::always_inline]] inline std::int64_t enter_id(id_lines& ids, std::string_view id, std::int64_t line) {
    std::uint64_t low = 14695981039346656037ull;
    std::uint64_t high = 0x6c62272e07bb0142ull;
    for (unsigned char c : id) {
        low = (low ^ c) * 1099511628211ull;
        high = (high ^ c) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
    }
    if (2 * (ids.used + 1) > ids.slots.size()) {
        std::vector<id_lines::entry> old(ids.slots.size() * 2);
        old.swap(ids.slots);
        for (const id_lines::entry& e : old) {
            if (e.line == 0) continue;
            std::size_t at = e.low & (ids.slots.size() - 1);
            while (ids.slots[at].line != 0) at = (at + 1) & (ids.slots.size() - 1);
            ids.slots[at] = e;
        }
    }
    std::size_t at = low & (ids.slots.size() - 1);
    for (;; at = (at + 1) & (ids.slots.size() - 1)) {
        id_lines::entry& e = ids.slots[at];
        if (e.line == 0) {
            e = {low, high, line};
            ++ids.used;
            return 0;
        }
        if (e.low == low && e.high == high) return e.line;
    }
}

}  // namespace table_reading

namespace table_reading {

// The numbers that decide whether a table fits a data file, and why it is
// analysed directly when it does not.
struct table_size {
    std::int64_t subjects = 0;       // with a rating
    std::int64_t categories = 0;
    std::int64_t most_ratings = 0;   // of one subject
    bool count_form = false;         // its data file would be in the count form
    std::int64_t largest_count = 0;  // the largest count of one category of one subject (counts layout)
    bool raters_known = false;       // the table names its raters (wide and long layouts)
};

// Why a table of `size` is analysed directly, or "" when it fits a data
// file; the first limit broken, in the order below, with the final numbers.
inline std::string direct_reason(const import_options& options, const table_size& size) {
    if (options.direct) return "--direct";
    if (options.per_rater && size.raters_known && size.count_form) {
        return "--per-rater with more than 25 raters, whom a data file in the count form does not name";
    }
    if (size.subjects > max_subjects) {
        return std::to_string(size.subjects) + " subjects are more than a data file holds (5500)";
    }
    if (size.subjects * size.categories > max_cells) {
        return std::to_string(size.subjects) + " subjects x " + std::to_string(size.categories) + " categories = " +
               std::to_string(size.subjects * size.categories) + " cells are more than a data file holds (11000)";
    }
    if (size.count_form && size.most_ratings > max_code_form_raters) {
        return "a subject with " + std::to_string(size.most_ratings) +
               " ratings is more than the count form holds (25)";
    }
    if (size.largest_count > max_count) {
        return "a count of " + std::to_string(size.largest_count) + " is more than a data file holds (32767)";
    }
    if (size.subjects < min_subjects) {
        return plural(size.subjects, "subject") + (size.subjects == 1 ? " is" : " are") +
               " fewer than a data file needs (10)";
    }
    return "";
}

// Whether the rows read so far make a data file impossible: the limits a
// row can break (the fewest subjects is known only at the end).
inline bool past_limits(const table_size& size) {
    return size.subjects > max_subjects || size.subjects * size.categories > max_cells ||
           (size.count_form && size.most_ratings > max_code_form_raters) || size.largest_count > max_count;
}

// Ends the import of a table analysed directly: the rows gathered (their
// categories numbered as read) folded with the categories in their order
// (`category`, from order_categories: each number read's category from 1).
inline void finish_direct(imported_ratings& r, row_gatherer&& gathered, const std::vector<std::uint16_t>& category,
                          const label_set& labels, std::string reason, rater_gatherer* by_rater = nullptr) {
    std::vector<std::int32_t> category_of(category.size());
    for (std::size_t c = 0; c < category.size(); ++c) category_of[c] = static_cast<std::int32_t>(category[c]) - 1;
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    r.direct = true;
    r.analysis.rows = fold_gathered(std::move(gathered), static_cast<int>(category.size()), category_of);
    r.analysis.reason = std::move(reason);
    r.analysis.subjects = r.analysis.rows.subjects;
    r.analysis.least_ratings = r.analysis.rows.rows.empty() ? 0 : r.analysis.rows.rows.front().ratings;
    r.analysis.most_ratings = r.analysis.rows.rows.empty() ? 0 : r.analysis.rows.rows.back().ratings;
    r.cells = {};
    r.subjects = {};
    if (by_rater != nullptr) {
        // Raters named by the table are sorted by name; raters named by
        // their column keep the columns' order.
        const std::size_t n = r.rater_count;
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (r.rater_names) {
            std::stable_sort(order.begin(), order.end(),
                             [&r](std::size_t a, std::size_t b) { return r.raters[a] < r.raters[b]; });
        }
        std::vector<std::int32_t> rater_of(n);
        for (std::size_t i = 0; i < n; ++i) {
            rater_of[order[i]] = static_cast<std::int32_t>(i);
            r.analysis.rater_names.push_back(r.rater_names ? r.raters[order[i]]
                                                           : "column " + std::to_string(r.rater_columns[order[i]]));
        }
        r.analysis.raters = fold_rater_rows(std::move(*by_rater), static_cast<int>(n), static_cast<int>(category.size()),
                                            rater_of, category_of);
        r.analysis.has_raters = true;
    }
}

// The cells (category, count) of a row of codes (label number + 1, 0 for
// none) into `cells`; gives how many.
inline std::size_t cells_of_codes(const std::uint16_t* codes, std::size_t raters, rated_cell* cells) {
    std::size_t used = 0;
    for (std::size_t k = 0; k < raters; ++k) {
        if (codes[k] == 0) continue;
        const std::int32_t c = static_cast<std::int32_t>(codes[k]) - 1;
        std::size_t i = 0;
        while (i < used && cells[i].category != c) ++i;
        if (i == used) {
            cells[used++] = {c, 1};
        } else {
            ++cells[i].count;
        }
    }
    return used;
}

// The checks at the end of a table's reading that hold for a data file and
// a direct analysis alike; gives why the table is analysed directly, or ""
// when it goes to a data file (whose limits it then keeps).
inline std::string end_of_reading(const message_start& m, const import_options& options, const table_size& size) {
    if (size.categories > max_categories && !options.direct) fail_categories(m, static_cast<std::size_t>(size.categories));
    if (size.subjects == 0) fail_table(m, "has no subject with a rating");
    if (size.categories < min_categories) {
        fail_table(m, "has " + std::to_string(size.categories) + (size.categories == 1 ? " category" : " categories") +
                          ", at least 2 are needed: name unused ones with --categories");
    }
    return direct_reason(options, size);
}

}  // namespace table_reading
