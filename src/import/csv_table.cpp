// SPDX-License-Identifier: Apache-2.0
#include "import/csv_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// What a byte means to the reader, as bits so that each scan tests one mask.
enum : std::uint8_t {
    is_delimiter = 1,
    is_cr = 2,
    is_lf = 4,
    is_quote = 8,
    is_blank = 16,
    is_nul = 32,
};
constexpr std::uint8_t ends_plain_cell = is_delimiter | is_cr | is_lf | is_nul;
constexpr std::uint8_t stops_quoted_scan = is_quote | is_cr | is_lf | is_nul;
constexpr std::uint8_t ends_cell = is_delimiter | is_cr | is_lf;

using byte_classes = std::array<std::uint8_t, 256>;

byte_classes classes_for(char delimiter) {
    byte_classes of{};
    of[static_cast<unsigned char>(' ')] = is_blank;
    of[static_cast<unsigned char>('\t')] = is_blank;
    of[static_cast<unsigned char>('"')] = is_quote;
    of[static_cast<unsigned char>('\r')] = is_cr;
    of[static_cast<unsigned char>('\n')] = is_lf;
    of[0] = is_nul;
    of[static_cast<unsigned char>(delimiter)] = is_delimiter;  // a blank delimiter is no blank
    return of;
}

// Eight bytes at a time: words whose bytes are marked by their high bit.
using byte_word = std::uint64_t;
constexpr byte_word every_byte(std::uint8_t b) { return byte_word{b} * 0x0101010101010101u; }
constexpr byte_word low_bits = every_byte(0x7F);

byte_word load_word(const char* q) {
    byte_word w;
    std::memcpy(&w, q, sizeof w);
    return w;
}

// The bytes of `w` below 0x23: the blanks, the quote, CR, LF and NUL, and
// a few bytes without a class. (No sum carries into the next byte.)
byte_word marks_below_0x23(byte_word w) { return ~(((w & low_bits) + every_byte(0x80 - 0x23)) | w | low_bits); }
// The bytes of `w` equal to the byte that `every` holds in each of its bytes.
byte_word marks_equal(byte_word w, byte_word every) {
    const byte_word d = w ^ every;
    return ~(((d & low_bits) + low_bits) | d | low_bits);
}

// The offset in its word of the first byte marked in `marks` (not 0), and
// `marks` without that mark.
std::size_t first_mark(byte_word marks) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
}
byte_word without_first_mark(byte_word marks) {
    if constexpr (std::endian::native == std::endian::little) return marks & (marks - 1);
    return marks & ~std::bit_floor(marks);
}
// The marks of `marks` on bytes before the first byte marked in `other` (not 0).
byte_word marks_before_first(byte_word marks, byte_word other) {
    if constexpr (std::endian::native == std::endian::little) return marks & ((other & (~other + 1)) - 1);
    return marks & ~((std::bit_floor(other) << 1) - 1);
}

// The cells of the row in progress: the first `count` slots of the
// reader's vector, which only grows (so that a cell is stored without a
// test of the vector's own size and capacity).
struct cell_store {
    std::vector<table_cell>& slots;
    std::size_t count = 0;

    void grow() { slots.resize(std::max<std::size_t>(64, 2 * slots.size())); }
    void push(table_cell cell) {
        if (count == slots.size()) grow();
        slots[count++] = cell;
    }
};

// Stores cells into a cell_store through pointers held in registers; the
// count is the store's again once the writer is gone.
struct cell_writer {
    cell_store& store;
    table_cell* next = nullptr;   // the next slot
    table_cell* limit = nullptr;  // the end of the slots

    explicit cell_writer(cell_store& s) : store(s) { take_slots(); }
    cell_writer(const cell_writer&) = delete;
    cell_writer& operator=(const cell_writer&) = delete;
    ~cell_writer() { give_back(); }

    void push(table_cell cell) {
        if (next == limit) {
            give_back();
            store.grow();
            take_slots();
        }
        *next++ = cell;
    }
    // The writer's cells to the store, for a call that stores cells itself.
    void give_back() { store.count = static_cast<std::size_t>(next - store.slots.data()); }
    void take_slots() {
        next = store.slots.data() + store.count;
        limit = store.slots.data() + store.slots.size();
    }
};

// Cells from q on that hold no byte with a class, each ended by a
// delimiter, found a word at a time: the delimiters of a word end its
// cells, up to its first other byte below 0x23, where the search ends, as
// it does at `end` (of the bytes held) and when the slots from `next` to
// `limit` are taken. Gives the start of the cell where it stopped, and
// `next` past the cells stored.
// (A function of its own, all in locals: the compiler keeps it in registers.)
[[gnu::noinline]] const char* read_plain_cells_by_words(const char* q, const char* const end, const byte_word delimiters,
                                                         table_cell*& next, table_cell* const limit) {
    table_cell* slot = next;
    const char* word = q;  // the next word to look at; the bytes before it, from q on, have no class
    while (end - word >= static_cast<std::ptrdiff_t>(sizeof(byte_word))) {
        const byte_word w = load_word(word);
        byte_word ends = marks_equal(w, delimiters);
        const byte_word others = marks_below_0x23(w) & ~ends;
        if (others != 0) ends = marks_before_first(ends, others);
        if (limit - slot < static_cast<std::ptrdiff_t>(sizeof(byte_word))) break;  // room for the word's cells
        for (; ends != 0; ends = without_first_mark(ends)) {
            const char* const r = word + first_mark(ends);
            *slot++ = {std::string_view(q, static_cast<std::size_t>(r - q)), false};
            q = r + 1;
        }
        if (others != 0) break;
        word += sizeof(byte_word);
    }
    next = slot;
    return q;
}

// What one attempt at reading the next row from the bytes held came to.
enum class step {
    row,    // a whole row
    end,    // the end of the input, no row
    fault,  // a fault (parse::error)
    more    // the bytes held end before the row does: read more and try again
};

// One attempt at reading the next row from the bytes held. Where a scan
// meets the end of the bytes held before the last of the input is there,
// the attempt gives `more`.
struct parse {
    const char* p;          // next byte
    const char* end;        // the end of the bytes held
    // Just past the last CR or LF held: a scan that starts before it and
    // stops at every line end needs no test for the end of the bytes.
    const char* line_ends_until;
    bool last;              // the bytes held run to the end of the input
    std::int64_t line;      // line of `p`
    const byte_classes& of;
    byte_word delimiters;   // the delimiter in every byte
    cell_store cells;
    std::vector<std::size_t>& doubled;  // cells whose doubled quotes are still to undo
    table_error error{};
    const char* row_begin = nullptr;  // where the row, with its leading blanks, begins
    std::int64_t row_line = 0;        // its line
    const char* row_end = nullptr;    // its line end (or the end of the input)
    std::int64_t row_end_line = 0;    // the line of that line end

    std::uint8_t class_at(const char* q) const { return of[static_cast<unsigned char>(*q)]; }

    const char* skip_blanks(const char* q) const {
        while (q != end && class_at(q) == is_blank) ++q;
        return q;
    }
    // The bytes from q on that are none of delimiter, line end, quote, blank
    // or NUL; q before line_ends_until.
    const char* skip_ordinary(const char* q) const {
        while (class_at(q) == 0) ++q;
        return q;
    }
    // skip_blanks for a q before line_ends_until.
    const char* skip_blanks_before_line_end(const char* q) const {
        while (class_at(q) == is_blank) ++q;
        return q;
    }

    // Takes the line end at p, if there is one; false when it is a CR that
    // ends the bytes held (an LF may follow it).
    bool take_line_end() {
        if (p == end) return true;
        if (*p == '\r') {
            if (p + 1 == end && !last) return false;
            ++p;
            if (p != end && *p == '\n') ++p;
            ++line;
        } else if (*p == '\n') {
            ++p;
            ++line;
        }
        return true;
    }

    step fail(table_fault fault, std::int64_t at_line, std::int64_t column) {
        error = {fault, at_line, column};
        return step::fault;
    }
    std::int64_t next_column() const { return static_cast<std::int64_t>(cells.count) + 1; }

    step read_quoted_cell(const char*& q, std::int64_t column);
    const char* read_cell_before_line_end(const char* q);
    const char* read_cells_before_line_end(const char* q);
    step read_row(const char* first);
    step read_next();
};

// q: the opening quote. On success (step::row) q is just past the closing
// quote and the cell is stored.
step parse::read_quoted_cell(const char*& q, std::int64_t column) {
    const std::int64_t start_line = line;
    const char* const text = q + 1;
    const char* r = text;
    bool has_doubled = false;
    for (;;) {
        while (r != end && !(class_at(r) & stops_quoted_scan)) ++r;
        if (r == end) return last ? fail(table_fault::unterminated_quote, start_line, column) : step::more;
        const char c = *r++;
        if (c == '"') {
            if (r == end) {
                if (!last) return step::more;  // the next byte may be its second quote
                break;
            }
            if (*r != '"') break;
            has_doubled = true;
            ++r;
        } else if (c == '\r') {
            if (r == end) {
                if (!last) return step::more;  // an LF may follow
            } else if (*r == '\n') {
                ++r;
            }
            ++line;
        } else if (c == '\n') {
            ++line;
        } else {
            return fail(table_fault::nul_byte, line, column);
        }
    }
    if (has_doubled) doubled.push_back(cells.count);
    cells.push({std::string_view(text, static_cast<std::size_t>(r - 1 - text)), true});
    q = r;
    return step::row;
}

// A cell with blanks or quotes, from q before line_ends_until, stored; read
// as read_row would but without tests for the end of the input, since every
// scan stops at a line end at the latest. Returns where the cell ends (its
// delimiter or line end), or nullptr for a cell that read_row must read: one
// with a NUL, or quoted with doubled quotes, a line end or text after it.
const char* parse::read_cell_before_line_end(const char* q) {
    const char* const start = skip_blanks_before_line_end(q);
    if (*start == '"') {
        const char* close = start + 1;
        while (!(class_at(close) & stops_quoted_scan)) ++close;
        if (*close != '"') return nullptr;
        // close + 1 is inside the input: close is a quote, and a line end
        // follows. A doubled quote stops here too, as text after the quote.
        const char* const r = skip_blanks_before_line_end(close + 1);
        if (!(class_at(r) & ends_cell)) return nullptr;
        cells.push({std::string_view(start + 1, static_cast<std::size_t>(close - start - 1)), true});
        return r;
    }
    const char* r = start;
    const char* text_end = nullptr;  // after the last byte that is not a blank
    for (;;) {
        r = skip_ordinary(r);
        const std::uint8_t k = class_at(r);
        if (k == is_quote) {  // a quote inside is a byte like another
            ++r;
        } else if (k == is_blank) {
            text_end = r;
            r = skip_blanks_before_line_end(r);
            if (class_at(r) & ends_cell) break;
        } else if (k & ends_cell) {
            text_end = r;
            break;
        } else {
            return nullptr;  // a NUL
        }
    }
    cells.push({std::string_view(start, static_cast<std::size_t>(text_end - start)), false});
    return r;
}

// The cells of the rows before the last line end, from q (before
// line_ends_until) up to the end of the row, or up to the first cell that
// read_row must read. (flatten: without it the writer's push stays a call
// of its own, which doubles the cost of a cell; noinline: inside read_next
// its loop would keep fewer of its values in registers.)
[[gnu::flatten, gnu::noinline]] const char* parse::read_cells_before_line_end(const char* q) {
    cell_writer out(cells);
    for (;;) {
        // Most cells a word at a time, then the one where that stopped:
        // first as a cell without blanks or quotes, else as any other.
        q = read_plain_cells_by_words(q, end, delimiters, out.next, out.limit);
        // (k is taken before the push: a store may change any byte, as far
        // as the compiler knows, so reading the class after it costs again.)
        const char* r = skip_ordinary(q);
        std::uint8_t k = class_at(r);
        if (k & ends_cell) {
            out.push({std::string_view(q, static_cast<std::size_t>(r - q)), false});
        } else {
            out.give_back();
            r = read_cell_before_line_end(q);
            out.take_slots();
            if (r == nullptr) return q;
            k = class_at(r);
        }
        if (k != is_delimiter) return r;
        q = r + 1;
    }
}

// first: the first byte of the row that is not a blank.
step parse::read_row(const char* first) {
    const char* q = first;  // the cell's first byte after its leading blanks
    for (;;) {
        if (q < line_ends_until) {
            q = read_cells_before_line_end(q);
            if (class_at(q) & (is_cr | is_lf)) break;
        }
        // Any other cell: blanks, quotes, a NUL, the end of the bytes held.
        q = skip_blanks(q);
        if (q == end && !last) return step::more;
        if (q != end && *q == '"') {
            const std::int64_t column = next_column();
            const step s = read_quoted_cell(q, column);
            if (s != step::row) return s;
            q = skip_blanks(q);
            if (q == end) {
                if (!last) return step::more;
            } else {
                const std::uint8_t k = class_at(q);
                if (k == is_nul || !(k & ends_cell)) {
                    --cells.count;  // the faulty cell is not counted
                    return fail(k == is_nul ? table_fault::nul_byte : table_fault::text_after_quote, line, column);
                }
            }
        } else {
            const char* r = q;
            while (r != end && !(class_at(r) & ends_plain_cell)) ++r;
            if (r == end && !last) return step::more;
            if (r != end && *r == '\0') return fail(table_fault::nul_byte, line, next_column());
            const char* text_end = r;
            while (text_end != q && class_at(text_end - 1) == is_blank) --text_end;
            cells.push({std::string_view(q, static_cast<std::size_t>(text_end - q)), false});
            q = r;
        }
        if (q == end || class_at(q) != is_delimiter) break;
        ++q;
    }
    row_end = q;
    row_end_line = line;
    p = q;
    return take_line_end() ? step::row : step::more;
}

// Skips blank lines, then reads one row.
step parse::read_next() {
    for (;;) {
        row_begin = p;
        row_line = line;
        const char* first = skip_blanks(p);
        // A line of blanks is a line like another.
        if (static_cast<std::size_t>(first - p) > max_row_bytes) return fail(table_fault::line_too_long, line, 0);
        if (first == end) {
            if (!last) return step::more;
            p = end;
            return step::end;
        }
        if (class_at(first) & (is_cr | is_lf)) {  // a blank line
            p = first;
            if (!take_line_end()) return step::more;
            continue;
        }
        return read_row(first);
    }
}

// Just past the last CR or LF of [from, to), or `from` when there is none.
std::size_t last_line_end(const char* data, std::size_t from, std::size_t to) {
    std::size_t q = to;
    while (q != from && data[q - 1] != '\r' && data[q - 1] != '\n') --q;
    return q;
}

parse parse_of(table_reader& t, const byte_classes& of, char delimiter) {
    char* const data = t.buffer.get();
    return parse{data + t.start, data + t.filled, data + t.line_ends_until, t.source_ended, t.line, of,
                 every_byte(static_cast<std::uint8_t>(delimiter)), cell_store{t.cells}, t.doubled};
}

// Drops the bytes before `start` and reads at least a chunk more, or as
// many as are held (so that a long row is read again only a few times),
// but not past what a row may hold. False on a read error.
bool read_more(table_reader& t) {
    const std::size_t held = t.filled - t.start;
    const std::size_t target = std::max(held + 1, std::min(held + std::max(t.chunk_bytes, held), max_row_bytes + 2));
    if (target > t.capacity) {
        const std::size_t room = std::max(target, std::min(2 * t.capacity, max_row_bytes + 2 + t.chunk_bytes));
        auto grown = std::make_unique_for_overwrite<char[]>(room);
        if (held > 0) std::memcpy(grown.get(), t.buffer.get() + t.start, held);
        t.buffer = std::move(grown);
        t.capacity = room;
    } else if (t.start > 0 && held > 0) {
        std::memmove(t.buffer.get(), t.buffer.get() + t.start, held);
    }
    t.line_ends_until = 0;
    t.start = 0;
    t.filled = held;
    while (t.filled < target && !t.source_ended) {
        const std::ptrdiff_t n = t.source(t.buffer.get() + t.filled, std::min(t.chunk_bytes, t.capacity - t.filled));
        if (n < 0) return false;
        if (n == 0) t.source_ended = true;
        t.filled += static_cast<std::size_t>(n);
    }
    t.line_ends_until = last_line_end(t.buffer.get(), 0, t.filled);
    return true;
}

bool stop(table_reader& t, table_fault fault, std::int64_t line, std::int64_t column) {
    t.error = {fault, line, column};
    t.finished = true;
    return false;
}

// The fault of a row longer than max_row_bytes, met by `ps`; `last_line`:
// the line where the row ends, or where reading it stopped.
bool too_long(table_reader& t, const parse& ps, std::int64_t last_line) {
    return stop(t, last_line > ps.row_line ? table_fault::row_too_long : table_fault::line_too_long, ps.row_line, 0);
}

// The delimiters that the first row holds when `candidate` is the
// delimiter; `whole` false when the bytes held end inside that row.
std::size_t delimiters_in_first_row(table_reader& t, char candidate, bool& whole) {
    const byte_classes of = classes_for(candidate);
    parse ps = parse_of(t, of, candidate);
    const step s = ps.read_next();
    whole = s != step::more;
    // A whole row has one cell more than delimiters; a row cut short by a
    // fault has stored only the cells before the faulty one.
    const std::size_t n = ps.cells.count;
    t.doubled.clear();
    return s == step::row && n > 0 ? n - 1 : n;
}

// The byte-order mark and the delimiter, from the first bytes and the first row.
bool start_table(table_reader& t) {
    t.started = true;
    while (t.filled - t.start < 4 && !t.source_ended) {
        if (!read_more(t)) return stop(t, table_fault::read_error, 1, 0);
    }
    const std::string_view first(t.buffer.get() + t.start, std::min<std::size_t>(t.filled - t.start, 4));
    using namespace std::string_view_literals;
    if (first.starts_with("\xFF\xFE\0\0"sv) || first.starts_with("\0\0\xFE\xFF"sv)) {
        return stop(t, table_fault::utf32, 1, 0);
    }
    if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF")) return stop(t, table_fault::utf16, 1, 0);
    if (first.starts_with("\xEF\xBB\xBF")) t.start += 3;
    t.line_ends_until = std::max(t.line_ends_until, t.start);
    if (usable_delimiter(t.wanted_delimiter)) {
        t.delimiter = t.wanted_delimiter;
    } else {
        for (;;) {
            bool whole[3];
            const std::size_t commas = delimiters_in_first_row(t, ',', whole[0]);
            const std::size_t semicolons = delimiters_in_first_row(t, ';', whole[1]);
            const std::size_t tabs = delimiters_in_first_row(t, '\t', whole[2]);
            // A first row too long for any delimiter is the reading's to name.
            if ((whole[0] && whole[1] && whole[2]) || t.filled - t.start > max_row_bytes + 1) {
                t.delimiter = semicolons > commas && semicolons > tabs ? ';'
                              : tabs > commas && tabs > semicolons   ? '\t'
                                                                     : ',';
                break;
            }
            if (!read_more(t)) return stop(t, table_fault::read_error, 1, 0);
        }
    }
    t.classes = classes_for(t.delimiter);
    return true;
}

// Undoes the doubled quotes of a cell in place: its text only shrinks.
void undo_doubled_quotes(table_reader& t, table_cell& cell) {
    char* const text = t.buffer.get() + (cell.text.data() - t.buffer.get());
    std::size_t out = 0;
    for (std::size_t i = 0; i < cell.text.size(); ++i) {
        text[out++] = text[i];
        if (text[i] == '"') ++i;  // the second of the pair
    }
    cell.text = std::string_view(text, out);
}

}  // namespace

table_reader open_table(byte_source source, char delimiter, std::size_t chunk_bytes) {
    table_reader t;
    t.source = std::move(source);
    t.chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
    t.wanted_delimiter = delimiter;
    t.cells.resize(64);
    return t;
}

bool next_row(table_reader& t, table_row& row) {
    if (t.finished) return false;
    if (!t.started && !start_table(t)) return false;
    for (;;) {
        t.doubled.clear();
        parse ps = parse_of(t, t.classes, t.delimiter);
        switch (ps.read_next()) {
            case step::row: {
                if (static_cast<std::size_t>(ps.row_end - ps.row_begin) > max_row_bytes) {
                    return too_long(t, ps, ps.row_end_line);
                }
                t.start = static_cast<std::size_t>(ps.p - t.buffer.get());
                t.line = ps.line;
                for (const std::size_t c : t.doubled) undo_doubled_quotes(t, t.cells[c]);
                ++t.rows;
                row = {std::span<const table_cell>(t.cells).first(ps.cells.count), ps.row_line};
                return true;
            }
            case step::end:
                t.finished = true;
                if (t.rows == 0) t.error = {table_fault::empty, 0, 0};
                return false;
            case step::fault:
                t.error = ps.error;
                t.finished = true;
                return false;
            case step::more:
                // The blank lines before the row are read; the row is read again.
                t.start = static_cast<std::size_t>(ps.row_begin - t.buffer.get());
                t.line = ps.row_line;
                if (t.filled - t.start > max_row_bytes + 1) return too_long(t, ps, ps.line);
                if (!read_more(t)) return stop(t, table_fault::read_error, t.line, 0);
                break;
        }
    }
}

byte_source memory_source(std::string_view bytes) {
    return [bytes, at = std::size_t{0}](char* data, std::size_t size) mutable -> std::ptrdiff_t {
        const std::size_t n = std::min(size, bytes.size() - at);
        std::memcpy(data, bytes.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}
