// SPDX-License-Identifier: Apache-2.0
#include "import/long_layout.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "import/data_file_forms.h"
#include "import/direct_reason.h"
#include "import/direct_rows.h"
#include "import/label_set.h"
#include "import/reading_signs.h"
#include "import/subject_ids.h"
#include "import/table_columns.h"
#include "import/table_limits.h"
#include "import/text_index.h"
#include "base/hash_table.h"
#include "base/platform_files.h"
#include "base/string_hash.h"

using namespace table_import;

namespace {

// The subjects and raters of a long table: each text once, in blocks of
// bytes that never move, found through an index.
struct text_pool {
    std::deque<std::string> blocks;
    std::size_t room = 0;  // bytes left in the last block
    text_index index;

    // `text` kept; a view of the copy.
    std::string_view keep(std::string_view text) {
        if (text.size() > room) {
            blocks.emplace_back();
            blocks.back().reserve(std::max<std::size_t>(text.size(), 1 << 16));
            room = blocks.back().capacity();
        }
        std::string& block = blocks.back();
        const char* const data = block.data() + block.size();
        block.append(text);
        room -= text.size();
        return {data, text.size()};
    }
};

// The number of `text` in `pool`, entered as `next` when it is new.
std::int32_t number_of(text_pool& pool, std::string_view text, std::int32_t next, bool& added) {
    if (const std::int32_t* found = find_text(pool.index, text)) {
        added = false;
        return *found;
    }
    added = true;
    return add_text(pool.index, pool.keep(text), next);
}

// The pairs of subject and rater met, each with the line it was given on,
// in a hash table (base/hash_table.h) kept at most three quarters full.
struct pair_lines {
    struct entry {
        std::uint32_t subject = 0;
        std::uint32_t rater = 0;  // the rater's number + 1; 0: free
        std::uint32_t line = 0;   // 0: past 2^32 - 1
    };
    std::vector<entry> slots = std::vector<entry>(1024);
    std::size_t used = 0;
};

constexpr bool slot_is_free(const pair_lines::entry& e) { return e.rater == 0; }

std::size_t pair_hash(std::uint32_t subject, std::uint32_t rater) {
    const std::uint64_t key = (std::uint64_t{subject} << 32) | rater;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20);
}

// Enters the pair met on `line`; false with `before` set to the line it
// was met on before (0 when unknown) when it is there already.
bool enter_pair(pair_lines& pairs, std::uint32_t subject, std::uint32_t rater, std::int64_t line, std::int64_t& before) {
    const std::uint32_t r = rater + 1;
    if (4 * (pairs.used + 1) > 3 * pairs.slots.size()) {
        grow_table(pairs.slots, [](const pair_lines::entry& e) { return pair_hash(e.subject, e.rater); });
    }
    pair_lines::entry& e = probe(pairs.slots, pair_hash(subject, r),
                                 [subject, r](const pair_lines::entry& s) { return s.subject == subject && s.rater == r; });
    if (!slot_is_free(e)) {
        before = e.line;
        return false;
    }
    e = {subject, r, line <= 0xFFFFFFFF ? static_cast<std::uint32_t>(line) : 0u};
    ++pairs.used;
    return true;
}

// The columns of a long table: subject, rater and rating, chosen by --id,
// --rater and --label, or the three columns in this order.
struct long_columns {
    std::size_t subject = 0;
    std::size_t rater = 1;
    std::size_t label = 2;
};

long_columns choose_long_columns(const message_start& m, const table_row& first, bool header,
                                 const import_options& options) {
    const std::size_t width = first.cells.size();
    const bool any = options.id_column || options.rater_column || options.label_column;
    const bool all = options.id_column && options.rater_column && options.label_column;
    if (width < 3) check_width(m, first, 3, true, header);
    if (width > 3 && !all) {
        // The header's names, each cut to 20 bytes, the first 20 of them.
        std::string names;
        if (header) {
            names = ": ";
            for (std::size_t c = 0; c < width && c < 20; ++c) {
                std::string_view name = first.cells[c].text;
                const bool cut = name.size() > 20;
                if (cut) {
                    std::size_t end = 20;
                    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
                    name = name.substr(0, end);
                }
                names += (c == 0 ? "" : ", ") + quoted(std::string(name) + (cut ? "..." : ""));
            }
            if (width > 20) names += ", ...";
        }
        fail_at(m, first.line, 0,
                counted(static_cast<std::int64_t>(width), "column") +
                    " where the long layout has 3: name the subject, rater and rating columns with --id, --rater "
                    "and --label" + names);
    }
    long_columns c;
    if (!any) return c;
    // The roles named take their columns; of three columns, the others take
    // the columns left, in their order.
    constexpr std::size_t none = ~std::size_t{0};
    c = {none, none, none};
    if (options.id_column) c.subject = column_named(m, first, header, *options.id_column, "--id");
    if (options.rater_column) c.rater = column_named(m, first, header, *options.rater_column, "--rater");
    if (options.label_column) c.label = column_named(m, first, header, *options.label_column, "--label");
    std::size_t free_column = 0;
    for (std::size_t* role : {&c.subject, &c.rater, &c.label}) {
        if (*role != none) continue;
        while (free_column == c.subject || free_column == c.rater || free_column == c.label) ++free_column;
        *role = free_column++;
    }
    if (c.subject == c.rater || c.subject == c.label || c.rater == c.label) {
        fail_table(m, "has one column for two of the subject, the rater and the rating: name three columns with "
                      "--id, --rater and --label");
    }
    return c;
}

// Values in blocks of 2^16 that never move: a long table's ratings grow
// without a copy of all of them.
template <class T>
struct block_array {
    static constexpr std::size_t shift = 16;
    static constexpr std::size_t mask = (std::size_t{1} << shift) - 1;
    std::vector<std::unique_ptr<T[]>> blocks;
    std::size_t size = 0;

    void push_back(T value) {
        if ((size & mask) == 0) blocks.push_back(std::make_unique_for_overwrite<T[]>(mask + 1));
        blocks.back()[size & mask] = value;
        ++size;
    }
    T& operator[](std::size_t i) { return blocks[i >> shift][i & mask]; }
    const T& operator[](std::size_t i) const { return blocks[i >> shift][i & mask]; }
};

// A long table's subjects: the identifier (a view into the pool) and the
// line of its first row. (Their counts of rows and ratings, touched at
// every row, are apart in arrays of their own.)
struct long_subject {
    std::string_view id;
    std::int64_t line = 0;
    std::uint32_t hash = 0;   // of the identifier, to place it again when the index grows
};

// A subject's rows (a rating or not) and its ratings, each at most 2^32 - 1.
struct subject_counts {
    std::uint32_t rows = 0;
    std::uint32_t ratings = 0;
};

// The subjects' numbers by identifier: a hash table (base/hash_table.h)
// of slots that hold an identifier's first 8 bytes, its length and hash,
// and the subject's number + 1 (0 when free). An identifier of at most 8
// bytes is compared in its slot alone (a table holds no NUL byte, so the
// padding is no byte of one); a longer one is compared whole with the
// subject's.
struct subject_index {
    struct slot {
        std::uint64_t prefix = 0;
        std::uint32_t hash_length = 0;  // the hash's high 24 bits, then the length (255 for 255 or more)
        std::uint32_t number = 0;       // the subject's number + 1, 0 when free
    };
    std::vector<slot> slots = std::vector<slot>(1024);
};

constexpr bool slot_is_free(const subject_index::slot& s) { return s.number == 0; }

std::uint32_t id_hash(std::string_view text) {
    return static_cast<std::uint32_t>((fnv1a(text) * 0x9E3779B97F4A7C15u) >> 32);
}

std::uint64_t id_prefix(std::string_view text) {
    std::uint64_t prefix = 0;
    std::memcpy(&prefix, text.data(), std::min<std::size_t>(text.size(), 8));
    return prefix;
}

std::uint32_t hash_length(std::uint32_t hash, std::size_t length) {
    return (hash & 0xFFFFFF00u) | static_cast<std::uint32_t>(std::min<std::size_t>(length, 255));
}

// The number of the subject `id` of hash `hash`, or the slot where it goes
// (as -1 - slot).
std::int64_t find_subject(const subject_index& index, const block_array<long_subject>& subjects, std::string_view id,
                          std::uint32_t hash) {
    const std::uint64_t prefix = id_prefix(id);
    const std::uint32_t tag = hash_length(hash, id.size());
    const std::size_t at = probe_place(index.slots, hash, [&](const subject_index::slot& slot) {
        return slot.prefix == prefix && slot.hash_length == tag && (id.size() <= 8 || subjects[slot.number - 1].id == id);
    });
    const subject_index::slot& slot = index.slots[at];
    if (slot_is_free(slot)) return -1 - static_cast<std::int64_t>(at);
    return slot.number - 1;
}

// Enters subject `number` (already in `subjects`) at `slot`, and grows the
// index at half full.
void enter_subject(subject_index& index, const block_array<long_subject>& subjects, std::size_t at,
                   std::uint32_t number) {
    const long_subject& s = subjects[number];
    index.slots[at] = {id_prefix(s.id), hash_length(s.hash, s.id.size()), number + 1};
    if (2 * subjects.size <= index.slots.size()) return;
    grow_table(index.slots, [&subjects](const subject_index::slot& slot) { return subjects[slot.number - 1].hash; });
}

// The lines of the first two rows of `table_name` that give `subject` a
// rating by `rater`, read again from the file; {0, 0} when it cannot be
// read again (a pipe).
std::pair<std::int64_t, std::int64_t> lines_of_pair(std::string_view table_name, const import_options& options,
                                                    const long_columns& column, bool header, std::string_view subject,
                                                    std::string_view rater) {
    const int fd = open_for_reading(std::string(table_name).c_str());
    if (fd < 0) return {0, 0};
    std::pair<std::int64_t, std::int64_t> lines{0, 0};
    table_reader table =
        open_table([fd](char* data, std::size_t size) { return read_bytes(fd, data, size); }, options.delimiter);
    table_row row;
    for (bool first = true; next_row(table, row); first = false) {
        if ((first && header) || row.cells.size() <= std::max({column.subject, column.rater, column.label})) continue;
        if (row.cells[column.subject].text != subject || row.cells[column.rater].text != rater) continue;
        if (lines.first == 0) {
            lines.first = row.line;
        } else {
            lines.second = row.line;
            break;
        }
    }
    close_file(fd);
    return lines;
}

// The label number of a long table's cell without a rating.
constexpr std::uint16_t no_label = 0xFFFF;

// A long table's ratings, row by row: the subject's number, the rater's
// and the label number (no_label for a missing rating).
struct long_ratings {
    block_array<std::uint32_t>& subject;
    block_array<std::uint32_t>& rater;
    block_array<std::uint16_t>& label;
};

// Ends the run when the header row looks like ratings: each of its cells
// (`first_cells`: subject, rater, rating) occurs further down in its own
// column (a missing rating counts as one).
void check_first_row(const message_start& m, label_set& labels, const std::vector<bool>& label_used,
                     const subject_index& index, const block_array<long_subject>& subjects, text_pool& rater_pool,
                     const std::vector<std::string>& first_cells) {
    const std::int32_t* label = find_text(labels.index, first_cells[2]);
    const bool label_below = first_cells[2].empty() || (label != nullptr && (*label == missing_value ||
                             (static_cast<std::size_t>(*label) < label_used.size() && label_used[*label])));
    if (find_subject(index, subjects, first_cells[0], id_hash(first_cells[0])) >= 0 &&
        find_text(rater_pool.index, first_cells[1]) != nullptr && label_below) {
        fail_table(m, first_row_doubt({first_cells.begin(), first_cells.end()}));
    }
}

// Puts the ratings in place subject by subject, in two passes that each
// move a row at most once to the next free place of its group (first
// groups of 1024 subjects, then the subjects of each group), so that the
// places written stay few at a time; gives where the rows of each subject
// begin, and last where they end.
std::vector<std::uint64_t> sort_by_subject(const long_ratings& ratings, const std::vector<subject_counts>& counted) {
    block_array<std::uint32_t>& rating_subject = ratings.subject;
    block_array<std::uint32_t>& rating_rater = ratings.rater;
    block_array<std::uint16_t>& rating_label = ratings.label;
    const std::size_t n_subjects = counted.size();
    std::vector<std::uint64_t> start(n_subjects + 1, 0);
    for (std::size_t s = 0; s < n_subjects; ++s) start[s + 1] = start[s] + counted[s].rows;
    constexpr unsigned group_bits = 10;
    const std::size_t groups = (n_subjects >> group_bits) + 1;
    // Moves the rows of first.front() to first.back() so that the rows
    // of group g, key(subject) = g, are those from first[g] on.
    const auto group_rows = [&](const std::vector<std::uint64_t>& first, const auto& key) {
        std::vector<std::uint64_t> next(first.begin(), first.end() - 1);
        for (std::size_t g = 0; g + 1 < first.size(); ++g) {
            for (std::uint64_t at = next[g]; at < first[g + 1]; at = next[g]) {
                std::uint32_t who = rating_subject[at];
                std::size_t home = key(who);
                if (home == g) {
                    ++next[g];
                    continue;
                }
                std::uint32_t rater = rating_rater[at];
                std::uint16_t label = rating_label[at];
                while (home != g) {
                    const std::uint64_t place = next[home]++;
                    std::swap(who, rating_subject[place]);
                    std::swap(rater, rating_rater[place]);
                    std::swap(label, rating_label[place]);
                    home = key(who);
                }
                rating_subject[at] = who;
                rating_rater[at] = rater;
                rating_label[at] = label;
                ++next[g];
            }
        }
    };
    std::vector<std::uint64_t> group_start(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) group_start[g + 1] = start[std::min(n_subjects, (g + 1) << group_bits)];
    group_rows(group_start, [](std::uint32_t who) { return std::size_t{who >> group_bits}; });
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t first_subject = g << group_bits;
        const std::size_t end_subject = std::min(n_subjects, (g + 1) << group_bits);
        if (first_subject >= end_subject) continue;
        const std::vector<std::uint64_t> first(start.begin() + static_cast<std::ptrdiff_t>(first_subject),
                                               start.begin() + static_cast<std::ptrdiff_t>(end_subject) + 1);
        group_rows(first, [first_subject](std::uint32_t who) { return std::size_t{who} - first_subject; });
    }
    return start;
}

// Ends the run when a subject's rows (`pairs_of`: rater, then label, in
// order) name one rater twice, with the lines of the first two, read again
// from `table_name`.
void check_raters_once(const message_start& m, const std::vector<std::uint64_t>& pairs_of,
                       const std::vector<std::string_view>& rater_names, std::string_view table_name,
                       const import_options& options, const long_columns& column, bool header,
                       const long_subject& subject) {
    for (std::size_t i = 1; i < pairs_of.size(); ++i) {
        if ((pairs_of[i] >> 16) != (pairs_of[i - 1] >> 16)) continue;
        const std::string_view rater = rater_names[pairs_of[i] >> 16];
        const auto [first, second] = lines_of_pair(table_name, options, column, header, subject.id, rater);
        const std::string what = "subject " + quoted(subject.id) + " rated by " + quoted(rater) + " twice";
        if (second == 0) fail_table(m, "has " + what);
        fail_at(m, second, 0, what + ", first on line " + std::to_string(first));
    }
}

// A subject's rows (`pairs_of`: rater, then label) as its counts of each
// label, in the order of their numbers.
void cells_of_pairs(const std::vector<std::uint64_t>& pairs_of, std::vector<rated_cell>& cells) {
    cells.clear();
    for (const std::uint64_t p : pairs_of) {
        const auto label = static_cast<std::int32_t>(p & 0xFFFF);
        if (label == no_label) continue;
        const auto same = std::find_if(cells.begin(), cells.end(), [&](const rated_cell& c) { return c.category == label; });
        if (same == cells.end()) {
            cells.push_back({label, 1});
        } else {
            ++same->count;
        }
    }
}

// The same as its ratings by rater.
void rater_cells_of_pairs(const std::vector<std::uint64_t>& pairs_of, std::vector<rater_cell>& rater_row_cells) {
    rater_row_cells.clear();
    for (const std::uint64_t p : pairs_of) {
        const auto label = static_cast<std::int32_t>(p & 0xFFFF);
        if (label != no_label) rater_row_cells.push_back({static_cast<std::int32_t>(p >> 16), label});
    }
}

// The ratings of the data file: the subjects with a rating in their order
// of first appearance, in the code form (the count form past 25 raters).
void finish_data_file(imported_ratings& r, const message_start& m, const long_ratings& ratings,
                      const block_array<long_subject>& subjects, const std::vector<subject_counts>& counted,
                      label_set& labels, std::size_t raters, std::int64_t most_ratings) {
    const block_array<std::uint32_t>& rating_subject = ratings.subject;
    const block_array<std::uint32_t>& rating_rater = ratings.rater;
    const block_array<std::uint16_t>& rating_label = ratings.label;
    // Subjects without a rating are left out; the others keep their order.
    std::vector<std::int64_t> kept_index(subjects.size, -1);
    for (std::size_t s = 0; s < subjects.size; ++s) {
        if (counted[s].ratings == 0) {
            add_left_out(r, subjects[s].id, subjects[s].line);
        } else {
            kept_index[s] = static_cast<std::int64_t>(r.subjects.size());
            r.subjects.push_back({std::string(subjects[s].id), subjects[s].line});
        }
    }
    const std::vector<std::uint16_t> category = order_categories(labels);
    r.categories.assign(labels.labels.begin(), labels.labels.end());
    if (raters <= max_code_form_raters) {
        std::vector<std::uint16_t> codes(r.subjects.size() * raters);
        for (std::size_t i = 0; i < rating_label.size; ++i) {
            if (rating_label[i] == no_label) continue;
            codes[static_cast<std::size_t>(kept_index[rating_subject[i]]) * raters + rating_rater[i]] =
                static_cast<std::uint16_t>(rating_label[i] + 1);
        }
        finish_code_form(r, codes, raters, category);
    } else {
        // Too many raters for a code row each: counts straight away (each
        // subject's at most 25, as the reading checked).
        const std::size_t categories = r.categories.size();
        std::vector<std::uint16_t> counts(r.subjects.size() * categories);
        for (std::size_t i = 0; i < rating_label.size; ++i) {
            if (rating_label[i] == no_label) continue;
            ++counts[static_cast<std::size_t>(kept_index[rating_subject[i]]) * categories + category[rating_label[i]] - 1];
        }
        finish_count_form(r, m, most_ratings);
        r.cells = std::move(counts);
    }
}

}  // namespace

imported_ratings import_long(row_reader& rows, const import_options& options, const message_start& m,
                             std::string_view table_name) {
    imported_ratings r;
    r.layout = table_layout::long_form;
    r.subject_ids = true;
    r.rater_names = true;
    const bool header = !options.no_header;
    // Every row's subject, rater and label number (no_label for a missing
    // rating), and every subject met in the order of first appearance.
    block_array<std::uint32_t> rating_subject;
    block_array<std::uint32_t> rating_rater;
    block_array<std::uint16_t> rating_label;
    const long_ratings ratings{rating_subject, rating_rater, rating_label};
    block_array<long_subject> subjects;
    std::vector<subject_counts> counted;  // per subject
    subject_index index;
    text_pool subject_pool;
    text_pool rater_pool;
    std::vector<std::string_view> rater_names;
    // While the table can fit a data file (at most 5500 x 25 ratings), a pair
    // given twice is found at its row; past that, once the table is read.
    bool keep = !options.direct;
    pair_lines pairs;
    label_set labels = make_label_set(options);
    if (labels.labels.size() > labels.limit) fail_categories(m, labels.labels.size());
    table_size size;
    table_row row;
    rows.next(row);
    const long_columns column = choose_long_columns(m, row, header, options);
    const std::size_t width = row.cells.size();
    std::vector<std::string> first_cells;  // the header row, judged at the end
    if (header) {
        for (const std::size_t c : {column.subject, column.rater, column.label}) first_cells.emplace_back(row.cells[c].text);
    }
    std::vector<bool> label_used;  // per label number: a rating holds it
    std::uint32_t last_rater = 0;  // the rater of the row before, and its text
    std::string last_rater_text;
    const auto take_row = [&](const table_row& row) {
        check_width(m, row, width, width == 3, header);
        const std::span<const table_cell> cells = row.cells;
        const std::string_view subject_text = cells[column.subject].text;
        const std::string_view rater_text = cells[column.rater].text;
        if (subject_text.empty()) fail_at(m, row.line, static_cast<std::int64_t>(column.subject + 1), "no subject");
        if (rater_text.empty()) fail_at(m, row.line, static_cast<std::int64_t>(column.rater + 1), "no rater");
        const std::uint32_t hash = id_hash(subject_text);
        std::int64_t found = find_subject(index, subjects, subject_text, hash);
        if (found < 0) {
            if (subjects.size >= 0xFFFFFFFE) fail_at(m, row.line, 0, "more subjects than can be analysed");
            subjects.push_back({subject_pool.keep(subject_text), row.line, hash});
            counted.emplace_back();
            enter_subject(index, subjects, static_cast<std::size_t>(-1 - found), static_cast<std::uint32_t>(subjects.size - 1));
            found = static_cast<std::int64_t>(subjects.size - 1);
        }
        const auto subject = static_cast<std::uint32_t>(found);
        std::uint32_t rater = last_rater;
        if (rater_names.empty() || rater_text != last_rater_text) {
            bool added = false;
            rater = static_cast<std::uint32_t>(
                number_of(rater_pool, rater_text, static_cast<std::int32_t>(rater_names.size()), added));
            if (added) rater_names.push_back(find_slot(rater_pool.index, rater_text).text);
            last_rater = rater;
            last_rater_text.assign(rater_text);
        }
        if (keep) {
            std::int64_t before = 0;
            if (!enter_pair(pairs, subject, rater, row.line, before)) {
                fail_at(m, row.line, 0,
                        "subject " + quoted(subject_text) + " rated by " + quoted(rater_text) + " twice" +
                            (before > 0 ? ", first on line " + std::to_string(before) : std::string()));
            }
        }
        subject_counts& seen = counted[subject];
        if (seen.rows == 0xFFFFFFFF) fail_at(m, row.line, 0, "more ratings of one subject than can be analysed");
        ++seen.rows;
        const std::int32_t n = label_number(labels, cells[column.label], row_place{m, row.line}, column.label);
        rating_subject.push_back(subject);
        rating_rater.push_back(rater);
        if (n == missing_value) {
            rating_label.push_back(no_label);
            ++r.missing_cells;
            return;
        }
        rating_label.push_back(static_cast<std::uint16_t>(n));
        ++r.ratings;
        if (label_used.size() <= static_cast<std::size_t>(n)) label_used.resize(static_cast<std::size_t>(n) + 1);
        label_used[static_cast<std::size_t>(n)] = true;
        if (++seen.ratings == 1) ++size.subjects;
        size.most_ratings = std::max<std::int64_t>(size.most_ratings, seen.ratings);
        size.categories = static_cast<std::int64_t>(labels.labels.size());
        // A subject with 26 ratings needs the count form (26 raters).
        size.count_form = size.most_ratings > max_code_form_raters;
        if (keep && past_limits(size)) {
            keep = false;
            pairs = pair_lines();
        }
    };
    if (!header) take_row(row);
    while (rows.next(row)) take_row(row);
    // A first row of names that looks like ratings.
    if (header && !options.header) check_first_row(m, labels, label_used, index, subjects, rater_pool, first_cells);
    index = subject_index();
    const std::size_t raters = rater_names.size();
    r.rater_count = raters;
    if (raters < 2) fail_table(m, "has " + ::counted(static_cast<std::int64_t>(raters), "rater") + ", at least 2 are needed");
    size.count_form = raters > max_code_form_raters;
    size.raters_known = true;
    size.categories = static_cast<std::int64_t>(labels.labels.size());
    const std::string reason = end_of_reading(m, options, size);
    if (!reason.empty()) {
        const std::size_t n_subjects = subjects.size;
        const std::vector<std::uint64_t> start = sort_by_subject(ratings, counted);
        row_gatherer gathered;
        std::vector<rated_cell> cells;
        std::vector<std::uint64_t> pairs_of;  // a subject's rows: rater, then label
        // The ratings by rater: for 25 raters or fewer, and with --per-rater.
        const bool keep_raters = raters <= max_code_form_raters || options.per_rater;
        rater_gatherer by_rater;
        std::vector<rater_cell> rater_row_cells;
        for (std::size_t s = 0; s < n_subjects; ++s) {
            const long_subject& subject = subjects[s];
            pairs_of.clear();
            for (std::uint64_t at = start[s]; at < start[s + 1]; ++at) {
                pairs_of.push_back(std::uint64_t{rating_rater[at]} << 16 | rating_label[at]);
            }
            std::sort(pairs_of.begin(), pairs_of.end());
            check_raters_once(m, pairs_of, rater_names, table_name, options, column, header, subject);
            if (counted[s].ratings == 0) {
                add_left_out(r, subject.id, subject.line);
                continue;
            }
            cells_of_pairs(pairs_of, cells);
            gather_row(gathered, cells, 1);
            if (keep_raters) {
                rater_cells_of_pairs(pairs_of, rater_row_cells);
                gather_rater_row(by_rater, rater_row_cells, 1);
            }
        }
        r.raters.assign(rater_names.begin(), rater_names.end());
        finish_direct(r, std::move(gathered), order_categories(labels), labels, reason,
                      keep_raters ? &by_rater : nullptr);
        return r;
    }
    r.raters.assign(rater_names.begin(), rater_names.end());
    finish_data_file(r, m, ratings, subjects, counted, labels, raters, size.most_ratings);
    return r;
}
