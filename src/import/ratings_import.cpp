// SPDX-License-Identifier: Apache-2.0
#include "import/ratings_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "import/reading_signs.h"
#include "run/fatal_error.h"

namespace {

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

std::size_t text_hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037u;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

text_index::slot& find_slot(text_index& index, std::string_view text) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = text_hash(text) & mask;; i = (i + 1) & mask) {
        text_index::slot& s = index.slots[i];
        if (!s.used || s.text == text) return s;
    }
}

// The number of `text`, or nullptr when it has none.
const std::int32_t* find_text(text_index& index, std::string_view text) {
    const text_index::slot& s = find_slot(index, text);
    return s.used ? &s.value : nullptr;
}

// Enters `text` with `value` unless it is there; gives its number.
std::int32_t add_text(text_index& index, std::string_view text, std::int32_t value) {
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

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string plural(std::int64_t n, std::string_view noun) {
    std::string text = std::to_string(n) + " " + std::string(noun);
    if (n != 1) text += "s";
    return text;
}

// What every message of the import begins with.
struct message_start {
    std::string table;  // "Table 'NAME'"
};

[[noreturn]] void fail_at(const message_start& m, std::int64_t line, std::int64_t column, const std::string& what) {
    std::string message = m.table + " line " + std::to_string(line);
    if (column > 0) message += " column " + std::to_string(column);
    fatal_error(message + ": " + what + "...");
}

[[noreturn]] void fail_table(const message_start& m, const std::string& what) {
    fatal_error(m.table + " " + what + "...");
}

// An integer label: an optional minus sign and digits.
bool is_integer(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Integer labels by value, equal values (01 and 1) by their bytes.
bool integer_before(std::string_view a, std::string_view b) {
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

// The label table with the missing markers and, with --categories, the
// categories entered, in front of it a small cache of the labels last met.
// The index and the caches point into `owned` and into the options.
struct label_set {
    text_index index;
    std::deque<std::string> owned;         // the labels found in the table (stable addresses)
    std::vector<std::string_view> labels;  // in the order numbered
    std::vector<std::int64_t> first_line;  // per label: the line it was first met on (0: --categories)
    bool fixed = false;                    // --categories gave them all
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

std::size_t cache_key(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(text[i])); };
    return (at(0) + 3 * at(text.size() - 1) + 5 * at(text.size() / 2) + 8 * text.size()) & 255;
}

bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

label_set make_label_set(const command_options& options) {
    label_set set;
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

[[noreturn]] void fail_categories(const message_start& m, std::size_t categories) {
    fail_table(m, "has " + std::to_string(categories) + " categories, at most 25 fit: is a column an identifier? See --id");
}

// The number of a cell's label from 0 on, or missing_value; a new label is
// numbered next unless --categories fixed them, and the 26th ends the run.
// `text` is set to the label's own copy.
std::int32_t look_up_label(label_set& set, std::string_view& text, const message_start& m, std::int64_t line,
                           std::int64_t column) {
    const text_index::slot& s = find_slot(set.index, text);
    if (s.used) {
        text = s.text;
        return s.value;
    }
    if (set.fixed) fail_at(m, line, column, quoted(text) + " is not one of --categories");
    if (set.labels.size() == max_categories) fail_categories(m, max_categories + 1);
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
[[gnu::noinline]] std::int32_t label_number_slow(label_set& set, const table_cell& cell, const row_place& at, std::size_t c) {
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
std::int64_t read_codes(label_set& set, const table_cell* cells, const row_place& at, std::size_t from, std::size_t to,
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
void read_counts(label_set& set, const table_cell* cells, const row_place& at, std::size_t from, std::size_t to,
                 std::int64_t* count) {
    for (std::size_t c = from; c < to; ++c) {
        const std::int32_t n = label_number(set, cells[c], at, c);
        if (n >= 0) ++count[n];
    }
}

// Orders the labels found (unless --categories gave the order) and gives
// for each number of the reading its category, from 1.
std::vector<std::uint16_t> order_categories(label_set& set) {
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

// The limits on the numbers of categories and subjects.
void check_sizes(const message_start& m, std::size_t categories, std::size_t subjects) {
    if (categories > max_categories) fail_categories(m, categories);
    if (subjects < min_subjects) {
        fail_table(m, "has " + plural(static_cast<std::int64_t>(subjects), "subject") +
                          " with a rating, at least 10 are needed");
    }
    if (subjects > max_subjects) {
        fail_table(m, "has " + std::to_string(subjects) + " subjects with a rating, at most 5500 fit: split the table");
    }
    if (categories < min_categories) {
        fail_table(m, "has " + std::to_string(categories) + (categories == 1 ? " category" : " categories") +
                          ", at least 2 are needed: name unused ones with --categories");
    }
    if (subjects * categories > max_cells) {
        fail_table(m, "has " + std::to_string(subjects) + " subjects x " + std::to_string(categories) +
                          " categories = " + std::to_string(subjects * categories) +
                          " cells, at most 11000 fit: split the table");
    }
}

// Gives the codes of the code form (subject rows of `raters` codes from 1
// in the order read, 0 for none) their categories (`category`, from
// order_categories). At most 25 ratings of a subject: no count can pass a
// limit.
void finish_form(imported_ratings& r, std::vector<std::uint16_t>& codes, std::size_t raters,
                 const std::vector<std::uint16_t>& category) {
    r.count_form = false;
    r.code_number.assign(category.size() + 1, 0);
    std::copy(category.begin(), category.end(), r.code_number.begin() + 1);
    r.header_raters = static_cast<int>(raters);
    r.cells = std::move(codes);
}

[[noreturn, gnu::noinline]] void fail_width(const message_start& m, const table_row& row, std::size_t width,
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
[[gnu::noinline]] void fail_reading(const message_start& m, const table_error& e) {
    switch (e.fault) {
        case table_fault::none:
            return;
        case table_fault::unterminated_quote:
            fail_at(m, e.line, e.column, "a quote is not closed");
        case table_fault::text_after_quote:
            fail_at(m, e.line, e.column, "text after a closing quote");
        case table_fault::utf16:
            fail_table(m, "is UTF-16 text, save it as UTF-8");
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
// the cells they take.
[[noreturn, gnu::noinline]] void fail_kept(const message_start& m, std::size_t subjects, std::size_t categories) {
    if (subjects > max_subjects) {
        fail_table(m, "has " + std::to_string(subjects) + " subjects with a rating, at most 5500 fit: split the table");
    }
    fail_table(m, "has " + std::to_string(subjects) + " subjects x " + std::to_string(categories) +
                      " categories = " + std::to_string(subjects * categories) +
                      " cells, at most 11000 fit: split the table");
}

inline void check_kept(const message_start& m, std::size_t subjects, std::size_t categories) {
    if (subjects > max_subjects || subjects * categories > max_cells) fail_kept(m, subjects, categories);
}

void add_left_out(imported_ratings& r, std::string_view id, std::int64_t line) {
    if (r.left_out.size() < max_named_left_out) {
        r.left_out.push_back({std::string(id), line});
    } else {
        ++r.left_out_unnamed;
    }
}

// The counts of one subject in the count form: at most 32767 of a category
// (the first such in the order of `labels`), at most 25 in all.
void check_counts(const message_start& m, std::int64_t line, std::span<const std::int64_t> counts,
                  const std::vector<std::string_view>& labels) {
    std::int64_t total = 0;
    std::size_t over = counts.size();
    for (std::size_t c = 0; c < counts.size(); ++c) {
        if (counts[c] > max_count && (over == counts.size() || labels[c] < labels[over])) over = c;
        total += counts[c];
    }
    if (over < counts.size()) {
        fail_at(m, line, 0,
                "a subject with " + std::to_string(counts[over]) + " ratings of " + quoted(labels[over]) +
                    ", at most 32767 fit");
    }
    if (total > max_code_form_raters) {
        fail_at(m, line, 0, "a subject with " + std::to_string(total) + " ratings, at most 25 fit in the count form");
    }
}

// The column that `name` names for `option`: a name of the header row
// (the first that matches), or a number from 1.
std::size_t column_named(const message_start& m, const table_row& first, bool header, const std::string& name,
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
std::int64_t enter_id(id_lines& ids, std::string_view id, std::int64_t line) {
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

imported_ratings import_wide(row_reader& rows, const command_options& options, const message_start& m) {
    imported_ratings r;
    table_row first;
    rows.next(first);
    const std::size_t width = first.cells.size();
    const bool header = !options.no_header;
    std::size_t id_column = width;  // none
    if (options.id_column) {
        id_column = column_named(m, first, header, *options.id_column, "--id");
        r.subject_ids = true;
    }
    // The rater columns, in the table's order: those --rater-columns names,
    // or every column but the identifier's.
    std::vector<bool> is_rater(width, options.rater_columns ? false : true);
    if (id_column < width) is_rater[id_column] = false;
    if (options.rater_columns) {
        for (const std::string& name : *options.rater_columns) {
            const std::size_t c = column_named(m, first, header, name, "--rater-columns");
            if (c == id_column) fail_table(m, "has column " + quoted(name) + " both for --id and for --rater-columns");
            is_rater[c] = true;
        }
    }
    // The rater columns as runs of neighbours [from, to): a row is read a run at a time.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t c = 0; c < width; ++c) {
        if (!is_rater[c]) continue;
        r.rater_columns.push_back(static_cast<std::int64_t>(c + 1));
        if (header) r.raters.emplace_back(first.cells[c].text);
        if (!runs.empty() && runs.back().second == c) {
            ++runs.back().second;
        } else {
            runs.emplace_back(c, c + 1);
        }
    }
    r.rater_names = header;
    const std::size_t raters = r.rater_columns.size();
    if (raters < 2) {
        fail_table(m, "has " + plural(static_cast<std::int64_t>(raters), "rater column") + ", at least 2 are needed");
    }
    r.rater_count = raters;
    r.count_form = raters > max_code_form_raters;
    const bool count_form = r.count_form;

    label_set labels = make_label_set(options);
    if (labels.labels.size() > max_categories) fail_categories(m, labels.labels.size());
    // The code form keeps a code per rater (the label's number + 1, 0 for
    // none); the count form the counts of each label number, 25 a subject.
    std::vector<std::uint16_t> codes;
    std::array<std::uint16_t, max_code_form_raters> row_codes{};  // the codes of the row in progress
    std::vector<std::int64_t> counts(max_categories);
    // Room for the most subjects that can be kept, and one more, whose row
    // breaks the limit: nothing is moved as the rows come in. (Memory that
    // a small table leaves unused is never touched.)
    codes.reserve((max_subjects + 1) * (count_form ? max_categories : raters));
    r.subjects.reserve(max_subjects + 1);
    std::size_t kept = 0;
    int largest = 0;  // the most ratings of a subject kept
    // The signs of a doubtful reading (import/reading_signs.h): the columns
    // are judged unless --rater-columns named them.
    std::vector<std::size_t> sign_columns;
    std::vector<std::string> sign_names;
    for (std::int64_t c : r.rater_columns) {
        sign_columns.push_back(static_cast<std::size_t>(c - 1));
        sign_names.emplace_back(header ? first.cells[static_cast<std::size_t>(c - 1)].text : std::string_view());
    }
    wide_signs signs = start_wide_signs(std::move(sign_columns), std::move(sign_names), !options.rater_columns);
    id_lines ids;  // with --id: each subject's line
    const auto take_row = [&](const table_row& row) {
        check_width(m, row, width, false, header);
        const table_cell* cells = row.cells.data();
        std::int64_t rated = 0;
        const row_place at{m, row.line};
        if (count_form) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const auto& [from, to] : runs) read_counts(labels, cells, at, from, to, counts.data());
            rated = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
        } else {
            std::uint16_t* code = row_codes.data();
            for (const auto& [from, to] : runs) {
                rated += read_codes(labels, cells, at, from, to, code);
                code += to - from;
            }
        }
        if (!signs.settled) take_wide_row(signs, row, row_codes, count_form);
        const std::string_view id = id_column < width ? cells[id_column].text : std::string_view();
        if (r.subject_ids) {
            if (const std::int64_t before = enter_id(ids, id, row.line); before != 0) {
                fail_at(m, row.line, static_cast<std::int64_t>(id_column + 1),
                        "subject " + quoted(id) + " given twice, first on line " + std::to_string(before));
            }
        }
        r.ratings += rated;
        r.missing_cells += static_cast<std::int64_t>(raters) - rated;
        if (rated == 0) {
            add_left_out(r, id, row.line);
            return;
        }

        if (!r.count_form) codes.insert(codes.end(), row_codes.begin(), row_codes.begin() + static_cast<std::ptrdiff_t>(raters));
        if (r.count_form) {
            check_counts(m, row.line, std::span<const std::int64_t>(counts).first(labels.labels.size()), labels.labels);
            largest = std::max(largest, static_cast<int>(rated));
            for (const std::int64_t n : counts) codes.push_back(static_cast<std::uint16_t>(n));
        }
        r.subjects.push_back({std::string(id), row.line});
        ++kept;
        check_kept(m, kept, labels.labels.size());
    };
    // The first row's rater cells, kept while the rows after it are read.
    std::vector<std::string> first_cells;
    if (header) {
        for (std::int64_t c : r.rater_columns) first_cells.emplace_back(first.cells[static_cast<std::size_t>(c - 1)].text);
    }
    if (!header) take_row(first);
    for (table_row row; rows.next(row);) take_row(row);

    // A first row of names that looks like ratings, unless --header says it is names.
    if (header && !options.header) {
        const std::vector<std::string_view> cells(first_cells.begin(), first_cells.end());
        // The header's cells are never looked up: a label known is one of the
        // rows below (or of --categories).
        const auto occurs_below = [&](std::string_view text) {
            const std::int32_t* n = find_text(labels.index, text);
            return n != nullptr && *n >= 0;
        };
        const auto is_missing = [&](std::string_view text) {
            const std::int32_t* n = find_text(labels.index, text);
            return text.empty() || (n != nullptr && *n == missing_value);
        };
        if (first_row_looks_like_ratings(cells, occurs_below, is_missing)) fail_table(m, first_row_doubt(cells));
    }
    if (const std::optional<reading_doubt> doubt = judge_wide_columns(signs)) fail_table(m, doubt->text);
    // A totals row at the bottom: its ratings are whole numbers that no
    // other row uses (each label first met on the last row), in a table
    // whose other labels are not all whole numbers, or are all smaller.
    // (--categories settles it: a total is then no category.)
    if (!r.subjects.empty() && !options.categories) {
        const std::int64_t last_line = r.subjects.back().line;
        std::vector<bool> in_last(labels.labels.size());
        const std::size_t row_size = count_form ? max_categories : raters;
        const std::uint16_t* last = codes.data() + codes.size() - row_size;
        for (std::size_t i = 0; i < row_size; ++i) {
            if (count_form && last[i] > 0) in_last[i] = true;
            if (!count_form && last[i] > 0) in_last[last[i] - 1u] = true;
        }
        bool other_text = false;           // another row holds a label that is no whole number
        std::string_view largest_other;    // the largest whole-number label of the other rows
        for (std::size_t n = 0; n < labels.labels.size(); ++n) {
            if (labels.first_line[n] == last_line) continue;
            if (!is_integer(labels.labels[n])) {
                other_text = true;
            } else if (largest_other.empty() || integer_before(largest_other, labels.labels[n])) {
                largest_other = labels.labels[n];
            }
        }
        bool totals = true;
        std::string shown;
        for (std::size_t n = 0; n < labels.labels.size() && totals; ++n) {
            if (!in_last[n]) continue;
            const std::string_view label = labels.labels[n];
            totals = is_integer(label) && labels.first_line[n] == last_line &&
                     (other_text || largest_other.empty() || integer_before(largest_other, label));
            shown += (shown.empty() ? "" : ", ") + std::string(label);
        }
        if (totals && !shown.empty()) {
            fail_at(m, last_line, 0,
                    "the last row's ratings (" + shown +
                        ") are numbers no other row holds: a totals row? Remove it, or name the categories with --categories");
        }
    }

    check_sizes(m, labels.labels.size(), r.subjects.size());
    const std::vector<std::uint16_t> category = order_categories(labels);
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    if (!r.count_form) {
        finish_form(r, codes, raters, category);
        return r;
    }
    // The counts of each subject in the order of the categories.
    if (largest < 2) fail_table(m, "has no subject with 2 ratings, kappa needs them");
    const std::size_t categories = r.categories.size();
    r.cells.assign(r.subjects.size() * categories, 0);
    for (std::size_t s = 0; s < r.subjects.size(); ++s) {
        for (std::size_t n = 0; n < categories; ++n) {
            r.cells[s * categories + category[n] - 1] = codes[s * max_categories + n];
        }
    }
    r.header_raters = largest;
    r.code_number.resize(max_code_form_raters + 1);
    std::iota(r.code_number.begin(), r.code_number.end(), std::uint16_t{0});
    return r;
}

imported_ratings import_long(row_reader& rows, const command_options& options, const message_start& m) {
    imported_ratings r;
    r.subject_ids = true;
    r.rater_names = true;
    const bool header = !options.no_header;
    struct rating {
        std::uint32_t subject;
        std::uint32_t rater;
        std::int32_t label;
    };
    // Every subject met, in the order of first appearance (a subject whose
    // first rows hold no rating may get one later).
    struct subject_seen {
        std::int64_t line = 0;
        std::int32_t ratings = 0;
    };
    std::vector<rating> ratings;
    std::deque<std::string> subject_ids;  // the index points into them
    std::vector<subject_seen> subjects;
    std::deque<std::string> rater_names;
    text_index subject_index;
    text_index rater_index;
    std::unordered_map<std::uint64_t, std::int64_t> pair_line;  // subject and rater to the line given
    label_set labels = make_label_set(options);
    if (labels.labels.size() > max_categories) fail_categories(m, labels.labels.size());
    std::size_t kept = 0;
    table_row row;
    std::vector<std::string> first_cells;  // the header row, judged at the end
    if (header) {
        rows.next(row);
        check_width(m, row, 3, true, true);
        for (const table_cell& cell : row.cells) first_cells.emplace_back(cell.text);
    }
    std::vector<bool> label_used;  // per label number: a rating holds it
    while (rows.next(row)) {
        check_width(m, row, 3, true, header);
        const std::span<const table_cell> cells = row.cells;
        if (cells[0].text.empty()) fail_at(m, row.line, 1, "no subject");
        if (cells[1].text.empty()) fail_at(m, row.line, 2, "no rater");
        auto subject = static_cast<std::uint32_t>(subjects.size());
        if (const std::int32_t* found = find_text(subject_index, cells[0].text)) {
            subject = static_cast<std::uint32_t>(*found);
        } else {
            add_text(subject_index, subject_ids.emplace_back(cells[0].text), static_cast<std::int32_t>(subject));
            subjects.push_back({row.line, 0});
        }
        auto rater = static_cast<std::uint32_t>(rater_names.size());
        if (const std::int32_t* found = find_text(rater_index, cells[1].text)) {
            rater = static_cast<std::uint32_t>(*found);
        } else {
            add_text(rater_index, rater_names.emplace_back(cells[1].text), static_cast<std::int32_t>(rater));
        }
        const auto [pair, first] = pair_line.try_emplace((std::uint64_t{subject} << 32) | rater, row.line);
        if (!first) {
            fail_at(m, row.line, 0,
                    "subject " + quoted(cells[0].text) + " rated by " + quoted(cells[1].text) +
                        " twice, first on line " + std::to_string(pair->second));
        }
        const std::int32_t n = label_number(labels, cells[2], row_place{m, row.line}, 2);
        if (n == missing_value) {
            ++r.missing_cells;
            continue;
        }
        ratings.push_back({subject, rater, n});
        if (label_used.size() <= static_cast<std::size_t>(n)) label_used.resize(static_cast<std::size_t>(n) + 1);
        label_used[static_cast<std::size_t>(n)] = true;
        subject_seen& seen = subjects[subject];
        // 26 ratings need 26 raters: the count form, which holds 25.
        if (++seen.ratings > max_code_form_raters) {
            fail_at(m, seen.line, 0,
                    "a subject with " + std::to_string(seen.ratings) + " ratings, at most 25 fit in the count form");
        }
        if (seen.ratings == 1) ++kept;
        check_kept(m, kept, labels.labels.size());
    }
    // A first row of names that looks like ratings: each of its cells occurs
    // further down in its own column (a missing rating counts as one).
    if (header && !options.header) {
        const std::int32_t* label = find_text(labels.index, first_cells[2]);
        const bool label_below = first_cells[2].empty() || (label != nullptr && (*label == missing_value ||
                                 (static_cast<std::size_t>(*label) < label_used.size() && label_used[*label])));
        if (find_text(subject_index, first_cells[0]) != nullptr && find_text(rater_index, first_cells[1]) != nullptr &&
            label_below) {
            fail_table(m, first_row_doubt({first_cells.begin(), first_cells.end()}));
        }
    }
    r.ratings = static_cast<std::int64_t>(ratings.size());
    const std::size_t raters = rater_names.size();
    r.rater_count = raters;
    if (raters < 2) fail_table(m, "has " + plural(static_cast<std::int64_t>(raters), "rater") + ", at least 2 are needed");
    r.raters.assign(rater_names.begin(), rater_names.end());
    // Subjects without a rating are left out; the others keep their order.
    std::vector<std::int64_t> kept_index(subjects.size(), -1);
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        if (subjects[s].ratings == 0) {
            add_left_out(r, subject_ids[s], subjects[s].line);
        } else {
            kept_index[s] = static_cast<std::int64_t>(r.subjects.size());
            r.subjects.push_back({subject_ids[s], subjects[s].line});
        }
    }
    check_sizes(m, labels.labels.size(), r.subjects.size());
    const std::vector<std::uint16_t> category = order_categories(labels);
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    if (raters <= max_code_form_raters) {
        std::vector<std::uint16_t> codes(r.subjects.size() * raters);
        for (const rating& x : ratings) {
            codes[static_cast<std::size_t>(kept_index[x.subject]) * raters + x.rater] = static_cast<std::uint16_t>(x.label + 1);
        }
        finish_form(r, codes, raters, category);
    } else {
        // Too many raters for a code row each: counts straight away (each
        // subject's at most 25, as checked above).
        const std::size_t categories = r.categories.size();
        std::vector<std::uint16_t> counts(r.subjects.size() * categories);
        for (const rating& x : ratings) {
            ++counts[static_cast<std::size_t>(kept_index[x.subject]) * categories + category[static_cast<std::size_t>(x.label)] - 1];
        }
        r.count_form = true;
        int largest = 0;
        for (const subject_seen& s : subjects) largest = std::max(largest, static_cast<int>(s.ratings));
        if (largest < 2) fail_table(m, "has no subject with 2 ratings, kappa needs them");
        r.header_raters = largest;
        r.cells = std::move(counts);
        r.code_number.resize(max_code_form_raters + 1);
        std::iota(r.code_number.begin(), r.code_number.end(), std::uint16_t{0});
    }
    return r;
}

}  // namespace

imported_ratings import_ratings(table_reader& table, const command_options& options, std::string_view table_name) {
    const message_start m{"Table " + quoted(table_name)};
    row_reader rows{table, m};
    try {
        return options.long_layout ? import_long(rows, options, m) : import_wide(rows, options, m);
    } catch (const std::bad_alloc&) {
        // What the reader holds goes first, so that the message finds room.
        table.cells = {};
        table.buffer.reset();
        fail_at(m, rows.line, 0, "not enough memory to read this table");
    }
}
