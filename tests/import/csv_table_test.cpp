// SPDX-License-Identifier: Apache-2.0
#include "import/csv_table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct cell_spec {
    std::string text;
    bool quoted = false;
    cell_spec(const char* t) : text(t) {}  // NOLINT: an unquoted cell, written as its text
    cell_spec(std::string t, bool q) : text(std::move(t)), quoted(q) {}
};
cell_spec quoted(const char* text) { return {text, true}; }

struct row_spec {
    std::int64_t line;
    std::vector<cell_spec> cells;
};

struct table_case {
    const char* name;
    std::string bytes;
    char delimiter;            // the argument
    char detected;             // the delimiter the result must name
    std::vector<row_spec> rows;  // every row, or those before the fault
    table_error error{};
};

table_error fault(table_fault f, std::int64_t line, std::int64_t column) { return {f, line, column}; }

const char* fault_name(table_fault f) {
    switch (f) {
        case table_fault::none: return "none";
        case table_fault::unterminated_quote: return "unterminated_quote";
        case table_fault::text_after_quote: return "text_after_quote";
        case table_fault::utf16: return "utf16";
        case table_fault::utf32: return "utf32";
        case table_fault::nul_byte: return "nul_byte";
        case table_fault::empty: return "empty";
        case table_fault::line_too_long: return "line_too_long";
        case table_fault::row_too_long: return "row_too_long";
        case table_fault::read_error: return "read_error";
    }
    return "?";
}

// Control bytes, backslashes and brackets written as \xNN, so that a
// rendering shows every byte and where each cell ends.
std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || c == '\\' || c == '[' || c == ']') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string render_cell(std::string_view text, bool is_quoted) {
    return (is_quoted ? "q[" : "[") + shown(text) + "]";
}

std::string render_error(const table_error& e) {
    return std::string("fault ") + fault_name(e.fault) + " line " + std::to_string(e.line) + " column " +
           std::to_string(e.column);
}

// A whole table read, its rows copied out as they are handed over.
struct read_result {
    char delimiter = 0;
    std::vector<row_spec> rows;
    table_error error;
};

read_result read_whole(const byte_source& source, char delimiter, std::size_t chunk) {
    table_reader reader = open_table(source, delimiter, chunk);
    read_result out;
    for (table_row row; next_row(reader, row);) {
        row_spec copy{row.line, {}};
        for (const table_cell& cell : row.cells) copy.cells.emplace_back(std::string(cell.text), cell.quoted);
        out.rows.push_back(std::move(copy));
    }
    out.delimiter = reader.delimiter;
    out.error = reader.error;
    EXPECT_FALSE(next_row(reader, *std::make_unique<table_row>())) << "a row after the end";
    return out;
}

read_result read_whole(std::string_view bytes, char delimiter, std::size_t chunk) {
    return read_whole(memory_source(bytes), delimiter, chunk);
}

// One text for a whole parse: delimiter, rows with their lines and cells, fault.
std::string render(char delimiter, const std::vector<row_spec>& rows, const table_error& error) {
    std::string out = "delimiter " + shown(std::string(1, delimiter)) + "\n";
    for (const row_spec& row : rows) {
        out += "line " + std::to_string(row.line) + ":";
        for (const cell_spec& cell : row.cells) out += " " + render_cell(cell.text, cell.quoted);
        out += "\n";
    }
    return out + render_error(error) + "\n";
}

// The chunk sizes each case is read with: a byte at a time and 7 bytes
// put chunk ends inside quotes, CR LF pairs and the byte-order mark.
constexpr std::size_t chunk_sizes[] = {default_chunk_bytes, 1, 2, 7};

// The whole parse against the case, read in chunks of every size.
void expect_table(const table_case& c) {
    for (const std::size_t chunk : chunk_sizes) {
        const read_result t = read_whole(c.bytes, c.delimiter, chunk);
        EXPECT_EQ(render(t.delimiter, t.rows, t.error), render(c.detected, c.rows, c.error))
            << "input: " << shown(c.bytes) << ", chunks of " << chunk;
    }
}

const table_case table_cases[] = {
    // RFC 4180, section 2, items 1 to 7 (item 3, the header, is a row like another).
    {"rfc1_records_end_in_crlf", "field_name,field_name,field_name\r\naaa,bbb,ccc\r\nzzz,yyy,xxx\r\n", 0, ',',
     {{1, {"field_name", "field_name", "field_name"}}, {2, {"aaa", "bbb", "ccc"}}, {3, {"zzz", "yyy", "xxx"}}}},
    {"rfc2_last_record_without_line_end", "aaa,bbb,ccc\r\nzzz,yyy,xxx", 0, ',',
     {{1, {"aaa", "bbb", "ccc"}}, {2, {"zzz", "yyy", "xxx"}}}},
    // Item 4 keeps spaces; the import trims blanks outside quotes.
    {"rfc4_blanks_outside_quotes_trimmed", " aaa , b b ,\tccc\t\r\n", 0, ',', {{1, {"aaa", "b b", "ccc"}}}},
    {"rfc4_trailing_delimiter_is_an_empty_cell", "aaa,bbb,\r\n", 0, ',', {{1, {"aaa", "bbb", ""}}}},
    {"rfc5_fields_may_be_quoted", "\"aaa\",\"bbb\",\"ccc\"\r\nzzz,yyy,xxx", 0, ',',
     {{1, {quoted("aaa"), quoted("bbb"), quoted("ccc")}}, {2, {"zzz", "yyy", "xxx"}}}},
    {"rfc6_line_break_in_quotes", "\"aaa\",\"b\r\nbb\",\"ccc\"\r\nzzz,yyy,xxx\r\n", 0, ',',
     {{1, {quoted("aaa"), quoted("b\r\nbb"), quoted("ccc")}}, {3, {"zzz", "yyy", "xxx"}}}},
    {"rfc6_delimiter_in_quotes", "\"a,b\",c\r\n", 0, ',', {{1, {quoted("a,b"), "c"}}}},
    {"rfc7_doubled_quotes", "\"aaa\",\"b\"\"bb\",\"ccc\"\r\n", 0, ',',
     {{1, {quoted("aaa"), quoted("b\"bb"), quoted("ccc")}}}},
    {"rfc7_only_quotes", "\"\"\"\",\"\",\"\"\"\"\"\"\n", 0, ',', {{1, {quoted("\""), quoted(""), quoted("\"\"")}}}},

    // Quotes.
    {"quote_inside_plain_cell_is_literal", "5\" disk,ab\"c\",x \"y\"\n", 0, ',',
     {{1, {"5\" disk", "ab\"c\"", "x \"y\""}}}},
    {"blanks_before_quote_still_quoted", "  \" a b \" \t, x\n", 0, ',', {{1, {quoted(" a b "), "x"}}}},
    {"quoted_empty_cell_alone_is_a_row", "\"\"\n", 0, ',', {{1, {quoted("")}}}},
    {"text_after_quote", "a,b\nc,\"d\"e,f\n", 0, ',', {{1, {"a", "b"}}}, fault(table_fault::text_after_quote, 2, 2)},
    {"second_quote_after_quote", "\"a\" \"b\"\n", 0, ',', {}, fault(table_fault::text_after_quote, 1, 1)},
    {"text_after_quote_on_later_line", "x\n\"a\r\nb\" z\n", 0, ',', {{1, {"x"}}},
     fault(table_fault::text_after_quote, 3, 1)},
    {"unterminated_quote", "a,b\nc,\"d\ne,f\n", 0, ',', {{1, {"a", "b"}}},
     fault(table_fault::unterminated_quote, 2, 2)},
    {"unterminated_quote_at_end", "a,\"", 0, ',', {}, fault(table_fault::unterminated_quote, 1, 2)},
    {"unterminated_after_doubled_quote", "x\n\n \"abc\"\"", 0, ',', {{1, {"x"}}},
     fault(table_fault::unterminated_quote, 3, 1)},

    // Byte-order marks and bytes.
    {"utf8_bom_skipped", "\xEF\xBB\xBF\"a\",b\r\n1,2", 0, ',', {{1, {quoted("a"), "b"}}, {2, {"1", "2"}}}},
    {"utf8_bom_before_semicolons", "\xEF\xBB\xBFid;r1\r\n", 0, ';', {{1, {"id", "r1"}}}},
    {"utf8_bom_only_at_start", "a,\xEF\xBB\xBF b\n", 0, ',', {{1, {"a", "\xEF\xBB\xBF b"}}}},
    {"utf8_bom_only", "\xEF\xBB\xBF", 0, ',', {}, fault(table_fault::empty, 0, 0)},
    {"utf16_little_endian", "\xFF\xFE" "a\0,\0b\0"s, 0, ',', {}, fault(table_fault::utf16, 1, 0)},
    {"utf16_big_endian", "\xFE\xFF\0a\0,"s, ',', ',', {}, fault(table_fault::utf16, 1, 0)},
    {"utf32_little_endian", "\xFF\xFE\0\0a\0\0\0"s, 0, ',', {}, fault(table_fault::utf32, 1, 0)},
    {"utf32_big_endian", "\0\0\xFE\xFF\0\0\0a"s, 0, ',', {}, fault(table_fault::utf32, 1, 0)},
    {"utf16_mark_alone", "\xFF\xFE"s, 0, ',', {}, fault(table_fault::utf16, 1, 0)},
    {"nul_in_plain_cell", "a,b\nc,d\0e\n"s, 0, ',', {{1, {"a", "b"}}}, fault(table_fault::nul_byte, 2, 2)},
    {"nul_in_quotes", "\"a\nb\0\"\n"s, 0, ',', {}, fault(table_fault::nul_byte, 2, 1)},
    {"nul_after_quote", "x,\"a\"\0\n"s, 0, ',', {}, fault(table_fault::nul_byte, 1, 2)},
    {"nul_in_otherwise_blank_line", "a\n \0\n"s, 0, ',', {{1, {"a"}}}, fault(table_fault::nul_byte, 2, 1)},
    {"invalid_utf8_kept_as_bytes", "\xC3\x28,\xFF\xFE\n", 0, ',', {{1, {"\xC3\x28", "\xFF\xFE"}}}},

    // Line ends and blank lines.
    {"lone_cr", "a,b\rc,d\re,f", 0, ',', {{1, {"a", "b"}}, {2, {"c", "d"}}, {3, {"e", "f"}}}},
    {"mixed_line_ends_and_blank_lines", "a\r\n\rb\n\nc", 0, ',', {{1, {"a"}}, {3, {"b"}}, {5, {"c"}}}},
    {"line_ends_in_quotes_count_as_lines", "\"x\ry\",1\n\"p\r\n\r\nq\",2\nz,3", 0, ',',
     {{1, {quoted("x\ry"), "1"}}, {3, {quoted("p\r\n\r\nq"), "2"}}, {6, {"z", "3"}}}},
    {"blank_lines_skipped", "\n  \n a,b \n\t\n\nc,d\n   ", 0, ',', {{3, {"a", "b"}}, {6, {"c", "d"}}}},
    {"only_delimiters_is_a_row", "a,b,c\n,,\n , \n", 0, ',', {{1, {"a", "b", "c"}}, {2, {"", "", ""}}, {3, {"", ""}}}},
    {"empty_input", "", 0, ',', {}, fault(table_fault::empty, 0, 0)},
    {"only_blank_lines", "\r\n  \n\t\r", ',', ',', {}, fault(table_fault::empty, 0, 0)},

    // Tab as the delimiter: the space alone is a blank.
    {"tab_delimiter_given", "a\tb\n x \t y \n\t\n  \n", '\t', '\t', {{1, {"a", "b"}}, {2, {"x", "y"}}, {3, {"", ""}}}},
    {"tab_inside_comma_cells", "\ta\tb\t,c\n", ',', ',', {{1, {"a\tb", "c"}}}},
    {"other_delimiter_given", "a|b , c\n", '|', '|', {{1, {"a", "b , c"}}}},
    {"unusable_delimiter_detects", "a;b\n", '"', ';', {{1, {"a", "b"}}}},
    {"given_delimiter_wins", "a;b,c;d;e\n", ',', ',', {{1, {"a;b", "c;d;e"}}}},

    // Detection from the first row.
    {"detect_most_frequent", "a;b;c\n1,2,3,4\n", 0, ';', {{1, {"a", "b", "c"}}, {2, {"1,2,3,4"}}}},
    {"detect_tab", "a\tb\tc,d\n", 0, '\t', {{1, {"a", "b", "c,d"}}}},
    {"detect_tie_gives_comma", "a,b;c\n", 0, ',', {{1, {"a", "b;c"}}}},
    {"detect_tie_without_comma_gives_comma", "a;b\tc\n", 0, ',', {{1, {"a;b\tc"}}}},
    {"detect_none_gives_comma", "abc\n1;2,3\n", 0, ',', {{1, {"abc"}}, {2, {"1;2", "3"}}}},
    {"detect_counts_outside_quotes", "\"x;y;z\",b\n", 0, ',', {{1, {quoted("x;y;z"), "b"}}}},
    {"detect_counts_past_quoted_line_end", "\"a\n;;;\",b,c\nd;e;f;g;h\n", 0, ',',
     {{1, {quoted("a\n;;;"), "b", "c"}}, {3, {"d;e;f;g;h"}}}},
    {"detect_skips_blank_lines", "\n \n a;b\n", 0, ';', {{3, {"a", "b"}}}},
    // Read with a comma, the first cell has text after its closing quote:
    // no comma stands before it, one semicolon does.
    {"detect_quoted_first_cells", "\"rater 1\";\"rater 2\"\n1;2\n", 0, ';',
     {{1, {quoted("rater 1"), quoted("rater 2")}}, {2, {"1", "2"}}}},

    // Long rows of plain cells, which the reader scans eight bytes at a
    // time: cells across those words, and bytes that stop such a scan.
    {"plain_cells_across_words", "abcdefghij,k,lm,nopqrstuvwxyz0123,45,6,,789\nA,BB,CCC,DDDD,EEEEE,FFFFFF,GGGGGGG,HHHHHHHH\n", 0,
     ',', {{1, {"abcdefghij", "k", "lm", "nopqrstuvwxyz0123", "45", "6", "", "789"}},
           {2, {"A", "BB", "CCC", "DDDD", "EEEEE", "FFFFFF", "GGGGGGG", "HHHHHHHH"}}}},
    {"bytes_below_0x23_without_a_class", "ab!cdefgh,x\x01yz wvut,\x1F" "end,\x7F!\x02\x03\x04\x05\x06\x07\x08,z\n", 0, ',',
     {{1, {"ab!cdefgh", "x\x01yz wvut", "\x1F" "end", "\x7F!\x02\x03\x04\x05\x06\x07\x08", "z"}}}},
    {"quote_after_plain_cells_in_a_word", "a,b,c,\"d,e\",f,g,h,i,j\nk,l , m,n,o,p,q\n", 0, ',',
     {{1, {"a", "b", "c", quoted("d,e"), "f", "g", "h", "i", "j"}}, {2, {"k", "l", "m", "n", "o", "p", "q"}}}},
    {"delimiter_above_0x7F_given", "alpha\xA7" "beta\xA7\xC3\xA9gamma\xA7" "delta,epsilon\xA7\xA7z\n", '\xA7', '\xA7',
     {{1, {"alpha", "beta", "\xC3\xA9gamma", "delta,epsilon", "", "z"}}}},
    {"tab_delimiter_long_row", "one\ttwo\tthree\tfour five\tsix\t\tseven\r\neight\tnine\n", '\t', '\t',
     {{1, {"one", "two", "three", "four five", "six", "", "seven"}}, {2, {"eight", "nine"}}}},
};

void PrintTo(const table_case& c, std::ostream* os) { *os << c.name; }

class TableCases : public ::testing::TestWithParam<table_case> {};

TEST_P(TableCases, ReadsAsExpected) { expect_table(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CsvTable, TableCases, ::testing::ValuesIn(table_cases),
                         [](const ::testing::TestParamInfo<table_case>& info) { return std::string(info.param.name); });

// Rows of many more cells than the reader first makes room for, on and
// after the first row: each cell as its delimiters end it.
TEST(CsvTable, RowsOfManyCells) {
    std::string bytes;
    std::vector<row_spec> rows;
    for (int r = 0; r < 3; ++r) {
        row_spec row{r + 1, {}};
        const int cells = r == 1 ? 7 : 300 + 41 * r;
        for (int c = 0; c < cells; ++c) {
            std::string text = std::to_string(c * (r + 1));
            if (c % 5 == 0) text += "xyz";
            if (c > 0) bytes.push_back(',');
            bytes += text;
            row.cells.push_back({text, false});
        }
        bytes += "\n";
        rows.push_back(std::move(row));
    }
    expect_table({"many cells", bytes, ',', ',', rows});
}

// The input ends where the source ends, whatever bytes follow it in memory.
TEST(CsvTable, ReadsNoByteBeyondTheInput) {
    const std::string buffer = "a,b\nc,d,e,f\n\"g\n";
    for (const std::size_t chunk : chunk_sizes) {
        for (const std::size_t size : {7u, 8u, 12u}) {
            const read_result t = read_whole(std::string_view(buffer).substr(0, size), ',', chunk);
            ASSERT_EQ(t.rows.size(), 2u) << size;
            const std::size_t expected = size == 7 ? 2 : size == 8 ? 3 : 4;
            EXPECT_EQ(t.rows[1].cells.size(), expected) << size;
            EXPECT_EQ(t.rows[1].cells.back().text, size == 7 ? "d" : size == 8 ? "" : "f") << size;
            EXPECT_EQ(t.error.fault, table_fault::none) << size;
        }
    }
}

// Doubled quotes are undone in place: the cells after such a cell, and
// the rows after it, keep their own texts.
TEST(CsvTable, UndoingDoubledQuotesLeavesTheOtherCells) {
    const std::string bytes = "\"a\"\"b\"\"\",c,\"\"\"\"\"\",d\n\"x\"\"\",e\n";
    for (const std::size_t chunk : chunk_sizes) {
        table_reader reader = open_table(memory_source(bytes), 0, chunk);
        table_row row;
        ASSERT_TRUE(next_row(reader, row));
        ASSERT_EQ(row.cells.size(), 4u);
        EXPECT_EQ(row.cells[0].text, "a\"b\"");
        EXPECT_EQ(row.cells[1].text, "c");
        EXPECT_EQ(row.cells[2].text, "\"\"");
        EXPECT_EQ(row.cells[3].text, "d");
        ASSERT_TRUE(next_row(reader, row));
        ASSERT_EQ(row.cells.size(), 2u);
        EXPECT_EQ(row.cells[0].text, "x\"");
        EXPECT_EQ(row.cells[1].text, "e");
        EXPECT_EQ(row.line, 2);
    }
}

// A reader moved between two rows goes on where it stood.
TEST(CsvTable, MovedReaderGoesOn) {
    const std::string bytes = "a;\"b\"\"\"\n1;2\n3;4\n";
    table_reader first = open_table(memory_source(bytes), 0, 3);
    table_row row;
    ASSERT_TRUE(next_row(first, row));
    table_reader moved(std::move(first));
    ASSERT_TRUE(next_row(moved, row));
    EXPECT_EQ(row.cells[0].text, "1");
    table_reader assigned = open_table(memory_source(""), 0);
    assigned = std::move(moved);
    ASSERT_TRUE(next_row(assigned, row));
    EXPECT_EQ(row.cells[1].text, "4");
    EXPECT_EQ(row.line, 3);
    EXPECT_FALSE(next_row(assigned, row));
    EXPECT_EQ(assigned.error.fault, table_fault::none);
}

// A row may be 16 MiB long, line end left out; a byte more is a fault at
// its line, named by whether the row lies on one line. A quote that is not
// closed in a large file ends the same way, without reading on.
TEST(CsvTable, RowsAtMost16MiB) {
    const std::string at_limit(max_row_bytes, 'x');
    const struct {
        const char* name;
        std::string bytes;
        table_error error;
        std::size_t rows;
    } cases[] = {
        {"at the limit, LF", "a\n" + at_limit + "\nb\n", {}, 3},
        {"at the limit, CR LF", "a\r\n" + at_limit + "\r\nb", {}, 3},
        {"at the limit, last line", "a\n\n" + at_limit, {}, 2},
        {"a byte over", "a\n\n" + at_limit + "x\nb\n", {table_fault::line_too_long, 3, 0}, 1},
        {"a byte over, last line", "a\n" + at_limit + "x", {table_fault::line_too_long, 2, 0}, 1},
        {"over the limit in quotes", "a\n\"\n" + at_limit + "\"\n", {table_fault::row_too_long, 2, 0}, 1},
        {"quote not closed", "a\n\"" + at_limit + at_limit, {table_fault::line_too_long, 2, 0}, 1},
        {"blank line too long", "a\n" + std::string(max_row_bytes + 1, ' ') + "\nb\n", {table_fault::line_too_long, 2, 0}, 1},
    };
    for (const auto& c : cases) {
        const read_result t = read_whole(c.bytes, ',', default_chunk_bytes);
        EXPECT_EQ(render_error(t.error), render_error(c.error)) << c.name;
        EXPECT_EQ(t.rows.size(), c.rows) << c.name;
        if (c.error.fault == table_fault::none && t.rows.size() == c.rows) {
            EXPECT_EQ(t.rows[1].cells.front().text.size(), max_row_bytes) << c.name;
        }
    }
}

// A source that fails after its first bytes: the rows before are handed
// over, then the fault names the line of the row in progress.
TEST(CsvTable, ReadErrorEndsTheReading) {
    const std::string bytes = "a,b\n1,2\n3,";
    std::size_t given = 0;
    const byte_source failing = [&](char* data, std::size_t size) -> std::ptrdiff_t {
        if (given == bytes.size()) return -1;
        const std::size_t n = std::min(size, bytes.size() - given);
        std::memcpy(data, bytes.data() + given, n);
        given += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    const read_result t = read_whole(failing, 0, 4);
    EXPECT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(render_error(t.error), render_error({table_fault::read_error, 3, 0}));
}

// Random tables written with quoting where needed and read back, for a
// fixed seed: every cell's text and quoting, and every row's line.
TEST(CsvTable, RandomTablesReadBackAsWritten) {
    std::mt19937 random(20261223);
    const char alphabet[] = {'a', 'b', '1', ' ', '\t', '"', ',', ';', '\r', '\n', '\xC3', '\xA9'};
    const char* const line_ends[] = {"\n", "\r\n", "\r"};
    const char delimiters[] = {',', ';', '\t'};
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; ++round) {
        const char delimiter = delimiters[pick(3)];
        std::string bytes;
        std::vector<row_spec> rows;
        std::int64_t line = 1;
        const int row_count = 1 + pick(6);
        for (int r = 0; r < row_count; ++r) {
            if (pick(4) == 0) {  // a blank line, which a lone CR before it must not take as its LF
                std::size_t blanks = static_cast<std::size_t>(pick(3));
                if (blanks == 0 && !bytes.empty() && bytes.back() == '\r') blanks = 1;
                bytes += std::string(blanks, ' ') + line_ends[pick(3)];
                ++line;
            }
            row_spec row{line, {}};
            const int cell_count = 1 + pick(5);
            for (int c = 0; c < cell_count; ++c) {
                std::string text;
                for (int n = pick(6); n > 0; --n) text.push_back(alphabet[pick(12)]);
                const bool blank_edge = !text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                                          text.back() == ' ' || text.back() == '\t');
                const bool must_quote = text.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
                                        blank_edge || (cell_count == 1 && text.empty());
                const bool is_quoted = must_quote || pick(3) == 0;
                if (c > 0) bytes.push_back(delimiter);
                if (pick(3) == 0) bytes += " ";
                if (is_quoted) {
                    bytes.push_back('"');
                    for (const char ch : text) {
                        if (ch == '"') bytes.push_back('"');
                        bytes.push_back(ch);
                    }
                    bytes.push_back('"');
                    // The lines that the quoted line ends take.
                    for (std::size_t i = 0; i < text.size(); ++i) {
                        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                            ++line;
                        }
                    }
                } else {
                    bytes += text;
                }
                if (pick(3) == 0) bytes += " ";
                row.cells.push_back({text, is_quoted});
            }
            rows.push_back(std::move(row));
            if (r + 1 < row_count || pick(2) == 0) {
                bytes += line_ends[pick(3)];
                ++line;
            }
        }
        const table_case c{"random", bytes, delimiter, delimiter, rows};
        SCOPED_TRACE("round " + std::to_string(round));
        expect_table(c);
    }
}

}  // namespace
