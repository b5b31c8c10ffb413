// SPDX-License-Identifier: Apache-2.0
// Reading a table of ratings: CSV as RFC 4180 describes it (quoted cells,
// doubled quotes, delimiters and line ends inside quotes), with the habits
// of spreadsheet exports: a UTF-8 byte-order mark, LF, CR LF or lone CR line
// ends, blank lines, blanks around cells, a comma, semicolon or tab as the
// delimiter.
//
// The rules, in full:
// - A line end is LF, CR LF or a lone CR; lines are counted from 1 as they
//   stand in the file, line ends inside quotes included.
// - Blanks are space and tab, except the delimiter itself (with a tab
//   delimiter only the space is a blank). A line of nothing but blanks is
//   skipped; a line of only delimiters is a row of empty cells. A last line
//   without a line end is a row all the same.
// - A cell whose first byte after its leading blanks is a quote is quoted: it
//   runs to the next quote that is not doubled, and holds everything in
//   between, delimiters, blanks and line ends (as they stand) included, with
//   each doubled quote taken as one. Only blanks may follow the closing quote
//   before the delimiter or the line end.
// - Any other cell runs to the delimiter or the line end, blanks at both of
//   its ends left out; a quote inside it is an ordinary character.
// - A UTF-8 byte-order mark at the start is skipped. Any other byte but NUL is
//   taken as it is (invalid UTF-8 included).
// - A row may be at most 16 MiB long (its bytes from its first one to its
//   line end): a longer one is a fault, so that reading a table holds a
//   bounded number of bytes whatever the file.
//
// The table is read in chunks and handed over row by row: the reader holds
// only the bytes of the row in progress and those read ahead of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// One cell: its text with the blanks (space, tab unless tab is the delimiter)
// outside quotes trimmed, the quotes removed and doubled quotes undone.
struct table_cell {
    std::string_view text;   // points into the reader's buffer: valid until the next row is read
    bool quoted = false;     // the cell had a quoted part
};

// One row, valid until the next row is read.
struct table_row {
    std::span<const table_cell> cells;
    std::int64_t line = 0;  // 1-based line of the file on which the row begins
};

enum class table_fault {
    none,
    unterminated_quote,  // a quoted cell runs to the end of the input: where it began
    text_after_quote,    // something but blanks between a closing quote and the
                         // delimiter or line end: where that text stands, and its cell
    utf16,               // the input starts with a UTF-16 byte-order mark (FF FE or FE FF): line 1
    utf32,               // the input starts with a UTF-32 byte-order mark (FF FE 00 00 or 00 00 FE FF): line 1
    nul_byte,            // a NUL byte: its line and cell
    empty,               // not a single row: line 0
    line_too_long,       // a row on one line longer than max_row_bytes: its line
    row_too_long,        // a row over several lines (line ends in quotes) longer than max_row_bytes: its first line
    read_error           // the source failed: the line of the row in progress
};

struct table_error {
    table_fault fault = table_fault::none;
    std::int64_t line = 0;      // 1-based, 0 for `empty`
    std::int64_t column = 0;    // 1-based cell number in its row, 0 when none applies
};

// The longest row (from its first byte to its line end) a table may have.
inline constexpr std::size_t max_row_bytes = std::size_t{16} << 20;
// The size of one read from the source.
inline constexpr std::size_t default_chunk_bytes = std::size_t{64} << 10;

// Where the bytes come from: fills up to `size` bytes at `data` and gives
// how many it filled, 0 at the end of the input, -1 on a read error.
using byte_source = std::function<std::ptrdiff_t(char* data, std::size_t size)>;

// The state of reading one table; made by open_table, read by next_row.
struct table_reader {
    byte_source source;
    std::size_t chunk_bytes = default_chunk_bytes;
    char delimiter = ',';                    // given or detected (once the first row is read)
    std::array<std::uint8_t, 256> classes{};  // what each byte means with that delimiter
    // The bytes held: [start, filled) are not read yet; those before start
    // belong to the row handed over last.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t start = 0;
    std::size_t filled = 0;
    std::size_t line_ends_until = 0;  // just past the last CR or LF held (or `start`)
    bool source_ended = false;        // the source gave its last byte
    bool started = false;             // the byte-order mark and the delimiter are settled
    bool finished = false;            // the last row was handed over, or a fault met
    std::int64_t line = 1;            // the line at `start`
    std::int64_t rows = 0;            // rows handed over
    std::vector<table_cell> cells;    // slots for cells, the first ones those of the row handed over last
    std::vector<std::size_t> doubled;  // its cells whose doubled quotes are still to undo
    char wanted_delimiter = 0;        // the delimiter asked for, 0 to detect
    table_error error;                // fault == none unless a fault ended the reading
};

// Whether `c` can serve as the delimiter: any byte but a quote, CR, LF or NUL.
constexpr bool usable_delimiter(char c) { return c != '"' && c != '\r' && c != '\n' && c != '\0'; }

// A reader of the bytes that `source` gives, read `chunk_bytes` at a time.
// delimiter 0: detect it from the first line: the most frequent of ',', ';'
// and '\t' outside quotes, comma on a tie and when none occurs. A delimiter
// that is not usable (usable_delimiter) is taken as 0.
//
// "The first line" is the first row, as the rules above read it with each
// candidate in turn (blank lines before it skipped, line ends inside its
// quotes included); each candidate counts the delimiters that row holds.
table_reader open_table(byte_source source, char delimiter, std::size_t chunk_bytes = default_chunk_bytes);

// Reads the next row into `row`: true when there is one; false at the end
// of the table or at a fault, which `reader.error` then names (`empty` for
// a table without a row). The rows before a faulty one are handed over.
bool next_row(table_reader& reader, table_row& row);

// A source that gives the bytes of `bytes`, which must outlive it.
byte_source memory_source(std::string_view bytes);
