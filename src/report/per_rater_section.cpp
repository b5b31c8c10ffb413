// SPDX-License-Identifier: Apache-2.0
#include "report/per_rater_section.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_output.h"
#include "base/utf8_text.h"
#include "report/interval_section.h"

namespace {

constexpr std::size_t name_width = 26;  // "  3 " and a name of up to 20 characters, then blanks
constexpr std::size_t column_width = 8;

// `text` and blanks up to `width` characters (UTF-8 counted by character).
void add_padded(std::string& line, std::string_view text, std::size_t width) {
    const std::size_t shown = utf8_characters(text);
    line += text;
    // Text longer than `width` is neither cut nor followed by a blank, so a caller that needs a
    // gap must choose a wider column. A width of 0 adds nothing, which suits a last column.
    if (shown < width) line.append(width - shown, ' ');
}

// An unknown figure becomes "-" and `value` is not looked at, so callers may pass the field
// whatever it holds.
void add_number(std::string& line, bool known, double value, std::size_t width) {
    add_padded(line, known ? fixed3_text(value) : "-", width);
}

// The number and name of rater g, padded to the name column.
void add_rater(std::string& line, const per_rater_report& report, std::size_t g) {
    // Raters are counted from 0 in the arrays and from 1 on paper. The number is set right in
    // three places: g = 2 gives "  3", g = 11 gives " 12". From 1000 on it takes the room it needs
    // and leaves less for the name.
    std::string number = std::to_string(g + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    add_padded(line, number + " " + line_name(report.names[g]), name_width);
}

// Writes `line` without the blanks that pad its last column.
void put_line(text_output& out, std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    put_text(out, line);
    put_text(out, "\n");
}

// The decimal digits of a count of 0 or more.
std::size_t digits(std::int64_t count) {
    // Starting at 1 gives the count 0 its one digit. For 250 the loop runs at 250 and at 25,
    // giving 3.
    std::size_t n = 1;
    for (; count >= 10; count /= 10) ++n;
    return n;
}

}  // namespace

void write_per_rater_section(text_output& out, const per_rater_report& report, const std::vector<std::string>& labels) {
    put_text(out, "*** Raters ***\n\n");
    // Without known raters the reason is the whole section, and `report.results` is not read.
    if (!report.identified) {
        put_line(out, "No figures of single raters: " + std::string(note_text(report.why_not)) + ".");
        put_text(out, "\n");
        return;
    }
    const per_rater_results& r = report.results;
    const std::size_t raters = r.raters.size();

    // A column of counts is wide enough for a blank after its largest (up
    // to 2^53, 16 digits).
    std::int64_t most_subjects = 0;
    for (const rater_summary& s : r.raters) most_subjects = std::max(most_subjects, s.subjects);
    // The column is 10 wide up to 9 digits. A largest count of 10 digits makes it 11, so a blank
    // still parts it from the next figure. Heading and rows must share this width.
    const std::size_t subjects_width = std::max(column_width + 2, digits(most_subjects) + 1);
    std::string line;
    add_padded(line, "Rater", name_width);
    add_padded(line, "Subjects", subjects_width);
    // These headings are typed with their own blanks: the first three take 10 characters each, the
    // `column_width + 2` of the figures below. Change one together with the other.
    line += "Agreement Corrected Kappa w/o Change";
    put_line(out, line);
    for (std::size_t g = 0; g < raters; ++g) {
        const rater_summary& s = r.raters[g];
        line.clear();
        add_rater(line, report, g);
        add_padded(line, std::to_string(s.subjects), subjects_width);
        add_number(line, s.has_agreement, s.agreement, column_width + 2);
        add_number(line, s.has_corrected, s.corrected, column_width + 2);
        const bool without = shows_kappa_without(s);
        add_number(line, without, s.kappa_without, column_width + 2);
        // The change is a difference from the pooled kappa, so it needs both that kappa and the
        // one without the rater. Otherwise it shows "-", even where the column before it has a
        // number.
        add_number(line, without && r.has_pooled_kappa, s.change, 0);
        put_line(out, line);
    }
    put_text(out, "\n");
    put_line(out, "Agreement: the share of the rater's pairs with another rater on the same subject that agree.");
    put_line(out, "Corrected: (Agreement - Pe) / (1 - Pe), Pe the pooled chance agreement.");
    put_line(out, "Kappa w/o: the overall kappa without the rater's ratings; Change: Kappa w/o less " +
                      (r.has_pooled_kappa ? fixed3_text(r.pooled_kappa) : std::string("-")) + ".");
    put_text(out, "\n");

    // The ratings of each rater by category.
    const std::size_t k = r.raters.empty() ? 0 : r.raters.front().category_ratings.size();
    // A column per category, headed by its label (or its number), at least 8 wide.
    std::vector<std::string> heads;
    std::vector<std::size_t> widths;
    for (std::size_t j = 0; j < k; ++j) {
        // Labels are used only when there is exactly one per category. With any other number of
        // them every column falls back to "#1", "#2" and so on, rather than matching some labels
        // to categories by guesswork.
        heads.push_back(labels.size() == k ? line_name(labels[j]) : "#" + std::to_string(j + 1));
        std::int64_t most = 0;
        for (const rater_summary& s : r.raters) most = std::max(most, s.category_ratings[j]);
        // The widest of three needs wins: 8, the heading and two blanks, or the largest count and
        // one blank. A label of 10 characters gives 12; the heading "#1" over counts below
        // 10,000,000 stays at 8.
        widths.push_back(std::max({column_width, utf8_characters(heads.back()) + 2, digits(most) + 1}));
    }
    line.clear();
    add_padded(line, "Ratings by category", name_width);
    for (std::size_t j = 0; j < k; ++j) add_padded(line, heads[j], widths[j]);
    put_line(out, line);
    for (std::size_t g = 0; g < raters; ++g) {
        line.clear();
        add_rater(line, report, g);
        // `k` was taken from the first rater, so every rater must hold at least that many category
        // counts.
        for (std::size_t j = 0; j < k; ++j) add_padded(line, std::to_string(r.raters[g].category_ratings[j]), widths[j]);
        put_line(out, line);
    }
    put_text(out, "\n");

    // This test comes before any of the triangle is written, so the note stands in place of the
    // table and its heading.
    if (!r.has_pairs) {
        put_line(out, "Cohen's kappa of each pair: not computed for more than " + std::to_string(max_identified_raters) +
                          " raters.");
        put_text(out, "\n");
        return;
    }
    // A single rater forms no pair, and the section then ends with the empty line written above.
    if (raters < 2) return;
    put_line(out, "Cohen's kappa of each pair of raters, over the subjects both rated (-: fewer than 2 or chance agreement 1):");
    line.clear();
    add_padded(line, "Rater", name_width);
    // The last rater gets no column and the first no row, since each pair is shown once. Four
    // raters give columns 1 to 3 and rows 2 to 4, six cells in all.
    for (std::size_t h = 0; h + 1 < raters; ++h) add_padded(line, std::to_string(h + 1), column_width);
    put_line(out, line);
    for (std::size_t g = 1; g < raters; ++g) {
        line.clear();
        add_rater(line, report, g);
        for (std::size_t h = 0; h < g; ++h) {
            // `h` stays below `g`, so a rater is never paired with itself and the larger index is
            // always passed first.
            const pair_kappa& p = pair_of(r, static_cast<int>(g), static_cast<int>(h));
            add_number(line, p.has_value, p.value, column_width);
        }
        put_line(out, line);
    }
    put_text(out, "\n");
}
