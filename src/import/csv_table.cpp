// SPDX-License-Identifier: Apache-2.0
#include "import/csv_table.h"

#include <array>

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

struct reader {
    const char* p;          // next byte
    const char* end;
    std::int64_t line = 1;  // line of `p`
    const byte_classes& of;
    ratings_table& t;
    // Just past the last CR or LF of the input (its start when there is
    // none): a scan that starts before it and stops at every line end needs
    // no test for the end of the input.
    const char* line_ends_until = last_line_end(p, end);

    static const char* last_line_end(const char* begin, const char* end) {
        const char* q = end;
        while (q != begin && q[-1] != '\r' && q[-1] != '\n') --q;
        return q;
    }

    std::uint8_t class_at(const char* q) const { return of[static_cast<unsigned char>(*q)]; }
    // The class of the byte at q, 0 at the end of the input.
    std::uint8_t class_or_end(const char* q) const { return q == end ? 0 : class_at(q); }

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

    // Takes the line end at p, if there is one.
    void take_line_end() {
        if (p == end) return;
        if (*p == '\r') {
            ++p;
            if (p != end && *p == '\n') ++p;
            ++line;
        } else if (*p == '\n') {
            ++p;
            ++line;
        }
    }

    bool fail(table_fault fault, std::int64_t at_line, std::int64_t column) {
        t.error = {fault, at_line, column};
        return false;
    }
    // The cell number of the next cell of the row that began at first_cell.
    std::int64_t next_column(std::size_t first_cell) const {
        return static_cast<std::int64_t>(t.cells.size() - first_cell) + 1;
    }

    // After the first rows: room for as many rows as the rest of the input
    // holds if they are like the last one read, and a sixteenth more.
    void reserve_from(const char* row_start, std::size_t row_cells) {
        const auto row_bytes = static_cast<std::size_t>(p - row_start);
        if (row_bytes == 0) return;
        std::size_t rows = t.rows.size() + static_cast<std::size_t>(end - p) / row_bytes + 1;
        rows += rows / 16;
        t.rows.reserve(rows);
        t.cells.reserve(t.cells.size() + (rows - t.rows.size()) * row_cells);
    }

    bool read_quoted_cell(const char*& q, std::int64_t column);
    const char* read_cell_before_line_end(const char* q);
    const char* read_cells_before_line_end(const char* q);
    bool read_row(const char* first);
    bool read_rows(std::size_t max_rows);
};

std::string undo_doubled_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '"') ++i;  // the second of the pair
    }
    return out;
}

// q: the opening quote. On success q is just past the closing quote and the
// cell is stored.
bool reader::read_quoted_cell(const char*& q, std::int64_t column) {
    const std::int64_t start_line = line;
    const char* const text = q + 1;
    const char* r = text;
    bool doubled = false;
    for (;;) {
        while (r != end && !(class_at(r) & stops_quoted_scan)) ++r;
        if (r == end) return fail(table_fault::unterminated_quote, start_line, column);
        const char c = *r++;
        if (c == '"') {
            if (r == end || *r != '"') break;
            doubled = true;
            ++r;
        } else if (c == '\r') {
            if (r != end && *r == '\n') ++r;
            ++line;
        } else if (c == '\n') {
            ++line;
        } else {
            return fail(table_fault::nul_byte, line, column);
        }
    }
    std::string_view content(text, static_cast<std::size_t>(r - 1 - text));
    if (doubled) content = t.unescaped.emplace_back(undo_doubled_quotes(content));
    t.cells.push_back({content, true});
    q = r;
    return true;
}

// A cell with blanks or quotes, from q before line_ends_until, stored; read
// as read_row would but without tests for the end of the input, since every
// scan stops at a line end at the latest. Returns where the cell ends (its
// delimiter or line end), or nullptr for a cell that read_row must read: one
// with a NUL, or quoted with doubled quotes, a line end or text after it.
const char* reader::read_cell_before_line_end(const char* q) {
    const char* const start = skip_blanks_before_line_end(q);
    if (*start == '"') {
        const char* close = start + 1;
        while (!(class_at(close) & stops_quoted_scan)) ++close;
        if (*close != '"') return nullptr;
        // close + 1 is inside the input: close is a quote, and a line end
        // follows. A doubled quote stops here too, as text after the quote.
        const char* const r = skip_blanks_before_line_end(close + 1);
        if (!(class_at(r) & ends_cell)) return nullptr;
        t.cells.push_back({std::string_view(start + 1, static_cast<std::size_t>(close - start - 1)), true});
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
    t.cells.push_back({std::string_view(start, static_cast<std::size_t>(text_end - start)), false});
    return r;
}

// The cells of the rows before the last line end, from q (before
// line_ends_until) up to the end of the row, or up to the first cell that
// read_row must read. (flatten: without it the vector's push_back stays a
// call of its own, which doubles the cost of a cell.)
[[gnu::flatten]] const char* reader::read_cells_before_line_end(const char* q) {
    for (;;) {
        // The commonest cell of all, one byte and the delimiter. q + 1 is
        // inside the input: the byte at q is no line end, and one follows.
        if (class_at(q) == 0 && class_at(q + 1) == is_delimiter) {
            t.cells.push_back({std::string_view(q, 1), false});
            q += 2;
            continue;
        }
        // Then cells without blanks or quotes.
        // (k is taken before the push: a store may change any byte, as far
        // as the compiler knows, so reading the class after it costs again.)
        const char* r = skip_ordinary(q);
        std::uint8_t k = class_at(r);
        if (k & ends_cell) {
            t.cells.push_back({std::string_view(q, static_cast<std::size_t>(r - q)), false});
        } else {
            r = read_cell_before_line_end(q);
            if (r == nullptr) return q;
            k = class_at(r);
        }
        if (k != is_delimiter) return r;
        q = r + 1;
    }
}

// first: the first byte of the row that is not a blank.
bool reader::read_row(const char* first) {
    const char* const row_start = p;
    const table_row row{t.cells.size(), 0, line};
    const char* q = first;  // the cell's first byte after its leading blanks
    for (;;) {
        if (q < line_ends_until) {
            q = read_cells_before_line_end(q);
            if (class_at(q) & (is_cr | is_lf)) break;
        }
        // Any other cell: blanks, quotes, a NUL, the end of the input.
        q = skip_blanks(q);
        if (q != end && *q == '"') {
            const std::int64_t column = next_column(row.first_cell);
            if (!read_quoted_cell(q, column)) return false;
            q = skip_blanks(q);
            const std::uint8_t k = class_or_end(q);
            if ((k == is_nul) || (q != end && !(k & ends_cell))) {
                t.cells.pop_back();  // the faulty cell is not kept
                return fail(k == is_nul ? table_fault::nul_byte : table_fault::text_after_quote, line, column);
            }
        } else {
            const char* r = q;
            while (r != end && !(class_at(r) & ends_plain_cell)) ++r;
            if (r != end && *r == '\0') return fail(table_fault::nul_byte, line, next_column(row.first_cell));
            const char* text_end = r;
            while (text_end != q && class_at(text_end - 1) == is_blank) --text_end;
            t.cells.push_back({std::string_view(q, static_cast<std::size_t>(text_end - q)), false});
            q = r;
        }
        if (q == end || class_at(q) != is_delimiter) break;
        ++q;
    }
    const std::size_t cell_count = t.cells.size() - row.first_cell;
    t.rows.push_back({row.first_cell, cell_count, row.line});
    p = q;
    take_line_end();
    if (t.rows.size() == 2) reserve_from(row_start, cell_count);
    return true;
}

// Reads rows until the input ends, a fault, or max_rows rows are stored.
bool reader::read_rows(std::size_t max_rows) {
    while (p != end && t.rows.size() < max_rows) {
        const char* first = skip_blanks(p);
        if (first == end) {
            p = end;
            break;
        }
        if (class_at(first) & (is_cr | is_lf)) {  // a blank line
            p = first;
            take_line_end();
            continue;
        }
        if (!read_row(first)) return false;
    }
    return true;
}

// The delimiters that the first row holds when `candidate` is the delimiter.
std::size_t delimiters_in_first_row(std::string_view bytes, char candidate) {
    const byte_classes of = classes_for(candidate);
    ratings_table trial;
    reader r{bytes.data(), bytes.data() + bytes.size(), 1, of, trial};
    const bool whole = r.read_rows(1);
    // A whole row has one cell more than delimiters; a row cut short by a
    // fault has stored only the cells before the faulty one.
    if (whole && !trial.cells.empty()) return trial.cells.size() - 1;
    return trial.cells.size();
}

char detect_delimiter(std::string_view bytes) {
    const std::size_t commas = delimiters_in_first_row(bytes, ',');
    const std::size_t semicolons = delimiters_in_first_row(bytes, ';');
    const std::size_t tabs = delimiters_in_first_row(bytes, '\t');
    if (semicolons > commas && semicolons > tabs) return ';';
    if (tabs > commas && tabs > semicolons) return '\t';
    return ',';
}

}  // namespace

ratings_table read_table(std::string_view bytes, char delimiter) {
    ratings_table t;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        t.error = {table_fault::utf16, 1, 0};
        return t;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    t.delimiter = usable_delimiter(delimiter) ? delimiter : detect_delimiter(bytes);

    const byte_classes of = classes_for(t.delimiter);
    reader r{bytes.data(), bytes.data() + bytes.size(), 1, of, t};
    // Enough for the first two rows of a usual table; read_row reserves the
    // rest from the second row.
    t.cells.reserve(64);
    t.rows.reserve(2);
    if (!r.read_rows(static_cast<std::size_t>(-1))) {
        const std::size_t kept = t.rows.empty() ? 0 : t.rows.back().first_cell + t.rows.back().cell_count;
        t.cells.resize(kept);
        return t;
    }
    if (t.rows.empty()) t.error = {table_fault::empty, 0, 0};
    return t;
}

std::span<const table_cell> row_cells(const ratings_table& t, const table_row& r) {
    return std::span<const table_cell>(t.cells).subspan(r.first_cell, r.cell_count);
}
