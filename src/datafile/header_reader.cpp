// SPDX-License-Identifier: Apache-2.0
#include "datafile/header_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/data_limits.h"
#include "datafile/error_exits.h"
#include "datafile/import_marker.h"
#include "base/messages.h"
#include "datafile/run_context.h"
#include "base/text_case.h"

namespace {

struct header_value {
    std::string_view keyword;
    int low;
    int high;
    std::string_view message;
};

constexpr header_value table_value{"TABLE", 1, 4, messages::bad_table};
constexpr header_value categories_value{"CATEGORIES", min_categories, max_categories, messages::bad_categories};
constexpr header_value raters_value{"RATERS", min_raters, max_raters, messages::bad_raters};
constexpr header_value subjects_value{"SUBJECTS", min_subjects, max_subjects, messages::bad_subjects};

// Skips lines up to the first that begins with `keyword` (upper-cased) and
// leaves it in `line`; a line that runs into the end of the file does not
// count, and the run then fails with `message`.
void find_line(run_context& ctx, std::string_view keyword, std::string& line,
               std::string_view message, std::string* as_read = nullptr) {
    for (;;) {
        bool found = read_line_with_prefix(ctx.in_file, keyword, line, as_read);
        if (ctx.in_file.at_end) fail_run(ctx, message);
        if (found) return;
    }
}

// Reads one keyword word and its number, checks both and echoes them.
std::int16_t read_header_value(run_context& ctx, const header_value& value, std::string& word) {
    bool has_word = read_word(ctx.in_file, word);
    number_token number;
    read_number_token(ctx.in_file, number);
    // A number that is absent, not a number or beyond 16 bits counts as 0,
    // which lies outside every range.
    int field = number.kind == number_token::number && number.in_range ? number.value : 0;
    upcase_line(word);
    if (!has_word || !word.starts_with(value.keyword) || field < value.low || field > value.high) {
        fail_run(ctx, value.message);
    }
    put_text(ctx.out_file, word);
    put_raw(ctx.out_file, " ");
    put_int(ctx.out_file, field);
    put_text(ctx.out_file, "\n");
    return static_cast<std::int16_t>(field);
}

}  // namespace

void read_header(run_context& ctx) {
    std::string line;
    find_line(ctx, "TITLE", line, messages::no_title, &ctx.title_text);
    if (ctx.title_text.ends_with('\n')) ctx.title_text.pop_back();
    put_text(ctx.out_file, line);

    ctx.table_type = read_header_value(ctx, table_value, line);
    ctx.n_categories = read_header_value(ctx, categories_value, line);
    ctx.n_raters = read_header_value(ctx, raters_value, line);
    if (ctx.table_type == 1 && ctx.n_raters != 2) fail_run(ctx, messages::contingency_raters);
    ctx.n_subjects = read_header_value(ctx, subjects_value, line);

    find_line(ctx, "DATA", line, messages::no_data);
    put_text(ctx.out_file, "\n");
    put_text(ctx.out_file, line);
    if (static_cast<long>(ctx.n_subjects) * ctx.n_categories > max_cells) {
        fail_run(ctx, messages::too_many_cells);
    }
}

bool starts_like_a_table(text_input& in) {
    if (peek_char(in) == end_of_file) return false;
    const std::string_view text(in.buffer.get() + in.pos, in.end - in.pos);
    const std::size_t first_end = std::min(text.find('\n'), text.size());
    const std::string_view first = text.substr(0, first_end);
    const std::string_view rest = text.substr(std::min(first_end + 1, text.size()));
    const std::string_view second = rest.substr(0, rest.find('\n'));
    for (char delimiter : {',', ';', '\t'}) {
        const auto cells = std::count(first.begin(), first.end(), delimiter);
        if (cells > 0 && std::count(second.begin(), second.end(), delimiter) == cells) return true;
    }
    return false;
}

namespace {

// The values of the comment lines "WHAT 1 = ...", "WHAT 2 = ..." of an
// import's data file, which come before its subjects' lines: right after
// the marker line, or with `pass_over` after the lines before the first of
// them (what the form holds, the categories before the raters).
std::vector<std::string> numbered_lines(text_input& in, std::string_view what, bool pass_over) {
    std::vector<std::string> values;
    if (peek_char(in) == end_of_file) return values;
    std::string_view text(in.buffer.get() + in.pos, in.end - in.pos);
    if (!is_import_marker(text)) return values;
    // Carriage returns are dropped on reading: the lines end in LF.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;) {
        const std::size_t start = at + 1;
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return {};  // the buffer ends first
        const std::string_view line = text.substr(start, end - start);
        const std::string prefix = std::string(what) + " " + std::to_string(values.size() + 1) + " = ";
        if (line.starts_with(prefix)) {
            values.emplace_back(line.substr(prefix.size()));
        } else if (!pass_over || !values.empty() || line.starts_with("Subject ") || line.starts_with("TITLE")) {
            break;
        }
        at = end;
    }
    return values;
}

}  // namespace

std::vector<std::string> raters_of_an_import(text_input& in) { return numbered_lines(in, "Rater", true); }

std::vector<std::string> labels_of_an_import(text_input& in) { return numbered_lines(in, "Category", false); }
