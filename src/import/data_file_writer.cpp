// SPDX-License-Identifier: Apache-2.0
#include "import/data_file_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/words.h"

namespace {

// The identifiers that a subject's line takes whole, without put_clean.
constexpr std::size_t short_id_bytes = 64;

// `text` with every control byte written as a blank.
void put_clean(text_output& out, std::string_view text) {
    const auto control = std::find_if(text.begin(), text.end(), [](char c) { return is_control_byte(c); });
    if (control == text.end()) {
        put_raw(out, text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_control_byte(text[i])) {
            put_raw(out, text.substr(start, i - start));
            put_raw(out, " ");
            start = i + 1;
        }
    }
    put_raw(out, text.substr(start));
}

void put_line(text_output& out, std::string_view text) {
    put_raw(out, text);
    put_line_end(out);
}

// "Subject 3 = P-0003", or "Subject 3 = line 5" without identifiers.
void put_subject(text_output& out, const imported_ratings& r, const imported_subject& s) {
    if (r.subject_ids) {
        put_clean(out, s.id);
    } else {
        put_raw(out, "line ");
        put_int(out, s.line);
    }
    put_line_end(out);
}

}  // namespace

void write_data_file(text_output& out, const imported_ratings& r, std::string_view ratings_path,
                     std::string_view title) {
    put_raw(out, import_marker);
    put_clean(out, ratings_path);
    put_line_end(out);
    if (r.count_form && !r.raters_known) {
        put_line(out, "Count form: a table of counts names no raters; RATERS is the most ratings of one subject");
    } else if (r.count_form) {
        put_raw(out, "Count form: ");
        put_int(out, static_cast<long>(r.rater_count));
        put_line(out, " raters are more than a code row holds; RATERS is the most ratings of one subject");
    }
    if (r.contingency) {
        put_line(out, "Contingency form: row a, column b counts the subjects that rater 1 (the rows) put into");
        put_line(out, "category a and rater 2 (the columns) into category b");
    }
    for (std::size_t c = 0; c < r.categories.size(); ++c) {
        put_raw(out, "Category ");
        put_int(out, static_cast<long>(c + 1));
        put_raw(out, " = ");
        put_clean(out, r.categories[c]);
        put_line_end(out);
    }
    // The raters of the long layout are numbered only in the code form.
    if (!r.contingency && r.raters_known && (!r.count_form || !r.rater_columns.empty())) {
        for (std::size_t k = 0; k < r.rater_count; ++k) {
            put_raw(out, "Rater ");
            put_int(out, static_cast<long>(k + 1));
            put_raw(out, " = ");
            if (r.rater_names) {
                put_clean(out, r.raters[k]);
            } else {
                put_raw(out, "column ");
                put_int(out, static_cast<long>(r.rater_columns[k]));
            }
            put_line_end(out);
        }
    }
    // (The contingency form's subjects are counts of its table.)
    const std::size_t named_subjects = r.contingency ? 0 : r.subjects.size();
    for (std::size_t s = 0; s < named_subjects; ++s) {
        const std::string_view id = r.subjects[s].id;
        if (r.subject_ids && id.size() <= short_id_bytes && std::none_of(id.begin(), id.end(), is_control_byte)) {
            // The whole line at once: "Subject ", the number (at most
            // 5500), " = ", the identifier and the line end.
            char* const start = output_room(out, 16 + 3 + short_id_bytes + 2);
            std::memcpy(start, "Subject ", 8);
            char* p = std::to_chars(start + 8, start + 16, s + 1).ptr;
            std::memcpy(p, " = ", 3);
            p += 3;
            if (!id.empty()) std::memcpy(p, id.data(), id.size());
            p += id.size();
            std::memcpy(p, "\r\n", 2);
            p += 2;
            out.size += static_cast<std::size_t>(p - start);
            continue;
        }
        // "Subject " and the number (at most 5500) at once.
        char* const start = output_room(out, 16);
        std::memcpy(start, "Subject ", 8);
        char* p = std::to_chars(start + 8, start + 16, s + 1).ptr;
        out.size += static_cast<std::size_t>(p - start);
        put_raw(out, " = ");
        put_subject(out, r, r.subjects[s]);
    }
    for (const imported_subject& s : r.left_out) {
        put_raw(out, "Left out, no rating: ");
        put_subject(out, r, s);
    }
    if (r.left_out_unnamed > 0) {
        put_raw(out, "Left out, no rating: and ");
        put_int(out, r.left_out_unnamed);
        put_line(out, " more");
    }
    put_raw(out, "TITLE: ");
    put_clean(out, title);
    put_line_end(out);
    put_raw(out, "TABLE ");
    put_line(out, r.contingency ? "1" : r.count_form ? "2" : "3");
    put_raw(out, "CATEGORIES ");
    put_int(out, static_cast<long>(r.categories.size()));
    put_line_end(out);
    put_raw(out, "RATERS ");
    put_int(out, r.header_raters);
    put_line_end(out);
    put_raw(out, "SUBJECTS ");
    put_int(out, static_cast<long>(r.subjects.size()));
    put_line_end(out);
    put_line(out, "DATA");
    if (r.contingency) {
        // A row of the table per category, its counts (at most 32767) apart by a blank.
        const std::size_t k = r.categories.size();
        for (std::size_t a = 0; a < k; ++a) {
            for (std::size_t b = 0; b < k; ++b) {
                if (b > 0) put_raw(out, " ");
                put_int(out, static_cast<long>(r.table[a * k + b]));
            }
            put_line_end(out);
        }
        return;
    }
    // Every number of the data is below 100: a code is at most 25, and so is
    // a count (at most 25 ratings of a subject in the count form). The
    // values of the cells are written as code_number gives them.
    // Each number and the blank after it, four bytes at a time.
    struct field {
        char text[4];
        std::size_t size;
    };
    std::vector<field> fields(r.code_number.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const unsigned v = r.code_number[c];
        fields[c] = v < 10 ? field{{static_cast<char>('0' + v), ' ', ' ', ' '}, 2}
                   : field{{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), ' ', ' '}, 3};
    }
    const std::size_t width = r.count_form ? r.categories.size() : static_cast<std::size_t>(r.header_raters);
    for (std::size_t i = 0; i < r.cells.size(); i += width) {
        char* const start = output_room(out, 3 * width + 4);
        char* p = start;
        // (Pointers of its own: a byte written could change the vectors, as
        // far as the compiler knows.)
        const std::uint16_t* const values = r.cells.data() + i;
        const field* const field_of = fields.data();
        for (std::size_t k = 0; k < width; ++k) {
            const field& f = field_of[values[k]];
            std::memcpy(p, f.text, 4);
            p += f.size;
        }
        p[-1] = '\r';
        *p++ = '\n';
        out.size += static_cast<std::size_t>(p - start);
    }
}
