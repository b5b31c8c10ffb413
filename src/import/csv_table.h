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
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One cell: its text with the blanks (space, tab unless tab is the delimiter)
// outside quotes trimmed, the quotes removed and doubled quotes undone.
struct table_cell {
    std::string_view text;   // points into the input bytes, or into ratings_table::unescaped
    bool quoted = false;     // the cell had a quoted part
};

struct table_row {
    std::size_t first_cell = 0;  // index of its first cell in ratings_table::cells
    std::size_t cell_count = 0;
    std::int64_t line = 0;       // 1-based line of the file on which the row begins
};

enum class table_fault {
    none,
    unterminated_quote,  // a quoted cell runs to the end of the input: where it began
    text_after_quote,    // something but blanks between a closing quote and the
                         // delimiter or line end: where that text stands, and its cell
    utf16,               // the input starts with a UTF-16 byte-order mark (FF FE or FE FF): line 1
    nul_byte,            // a NUL byte: its line and cell
    empty                // not a single row: line 0
};

struct table_error {
    table_fault fault = table_fault::none;
    std::int64_t line = 0;      // 1-based, 0 for `empty`
    std::int64_t column = 0;    // 1-based cell number in its row, 0 when none applies
};

// The table read. Move-only: the views of its cells may point into its own
// `unescaped`, which a copy would not carry along (a move does: std::deque
// hands its elements over in place).
struct ratings_table {
    std::vector<table_cell> cells;   // every row's cells, one row after the other
    std::vector<table_row> rows;     // blank lines are not rows
    char delimiter = ',';
    std::deque<std::string> unescaped;  // texts that differ from the input bytes (stable addresses)
    table_error error;               // fault == none when the whole input was read;
                                     // otherwise rows and cells hold the rows before the faulty one

    ratings_table() = default;
    ratings_table(const ratings_table&) = delete;
    ratings_table& operator=(const ratings_table&) = delete;
    ratings_table(ratings_table&&) = default;
    ratings_table& operator=(ratings_table&&) = default;
    ~ratings_table() = default;
};

// Whether `c` can serve as the delimiter: any byte but a quote, CR, LF or NUL.
constexpr bool usable_delimiter(char c) { return c != '"' && c != '\r' && c != '\n' && c != '\0'; }

// Reads `bytes` (which must outlive the result). delimiter 0: detect it from
// the first line: the most frequent of ',', ';' and '\t' outside quotes,
// comma on a tie and when none occurs. A delimiter that is not usable
// (usable_delimiter) is taken as 0.
//
// "The first line" is the first row, as the rules above read it with each
// candidate in turn (blank lines before it skipped, line ends inside its
// quotes included); each candidate counts the delimiters that row holds.
ratings_table read_table(std::string_view bytes, char delimiter);

// The cells of one row.
std::span<const table_cell> row_cells(const ratings_table& t, const table_row& r);
