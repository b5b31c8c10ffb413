// SPDX-License-Identifier: Apache-2.0
#include "report/interval_section.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/text_output.h"
#include "base/utf8_text.h"
#include "stats/agreement_intervals.h"
#include "stats/benchmark_bands.h"
#include "stats/bootstrap.h"
#include "stats/estimate_list.h"
#include "stats/rater_agreement.h"

namespace {

// Cohen's line where the raters are not identified (or are too many).
constexpr std::string_view unidentified_line_name = "Cohen/Conger kappa";

// The name of the line of `entry` in the interval section of `r`, or empty
// where it has none.
std::string_view shown_line_name(const estimate_entry& entry, const agreement_intervals& r) {
    const bool two = r.raters == 2;
    const bool more = r.raters > 2 && r.raters <= max_identified_raters;
    switch (entry.shown) {
        case shown_line::always:
            return entry.line_name;
        case shown_line::ratings_vary:
            return r.ratings_vary ? entry.line_name : std::string_view();
        case shown_line::two_raters:
            if (two) return entry.line_name;
            return more ? std::string_view() : unidentified_line_name;
        case shown_line::more_raters:
            return more ? entry.line_name : std::string_view();
    }
    return {};
}

constexpr int label_width = 22;
constexpr std::size_t name_characters = 20;
constexpr int column_width = 8;

constexpr std::string_view precision_note =
    "the results above are computed in 32-bit arithmetic, as in every earlier version; "
    "this section's figures hold to double precision";

// One line of the table: its name, its estimate and its notes' numbers,
// its bootstrap intervals and their notes' numbers, its bands.
struct table_line {
    std::string name;
    const estimate* value;
    std::vector<std::size_t> notes;
    const bootstrap_intervals* resampled = nullptr;
    const benchmark_result* bands = nullptr;  // none for a line without bands, or without --benchmark
    std::vector<std::size_t> bootstrap_notes = {};
};

void put_number(text_output& out, bool known, double value, int width) {
    if (known) {
        put_fixed3(out, value, width);
    } else {
        put_padded(out, "-", width);
    }
}

// The numbers of notes after a line's figures: "  (1, 3)".
void put_note_numbers(text_output& out, const std::vector<std::size_t>& numbers) {
    std::string refs = "  (";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) refs += ", ";
        refs += std::to_string(numbers[i]);
    }
    refs += ")";
    put_raw(out, refs);
}

// A line's name, padded in characters to the width of the name column.
void put_name(text_output& out, std::string_view name) {
    put_raw(out, name);
    put_padded(out, "", label_width - static_cast<int>(utf8_characters(name)));
}

// The last cell of a line, then the numbers of its notes after the
// cell's column; without notes the line ends with the cell.
void put_last_cell(text_output& out, std::string_view cell, const std::vector<std::size_t>& notes) {
    if (notes.empty()) {
        put_raw(out, cell);
    } else {
        put_padded(out, cell, column_width);
        put_note_numbers(out, notes);
    }
    put_text(out, "\n");
}

void put_line(text_output& out, const table_line& line) {
    const estimate& e = *line.value;
    put_name(out, line.name);
    put_number(out, e.has_value, e.value, column_width);
    put_raw(out, "  ");
    put_number(out, e.has_se, e.se, column_width);
    put_raw(out, "  ");
    put_number(out, e.has_se, e.lower, column_width);
    put_raw(out, "  ");
    put_last_cell(out, e.has_se ? fixed3_text(e.upper) : "-", line.notes);
}

// A line of the bootstrap block: the percentile and the BCa interval, and
// the replicates left out.
void put_bootstrap_line(text_output& out, const table_line& line) {
    const bootstrap_intervals& b = *line.resampled;
    put_name(out, line.name);
    put_number(out, b.has_percentile, b.percentile_lower, column_width);
    put_raw(out, "  ");
    put_number(out, b.has_percentile, b.percentile_upper, column_width);
    put_raw(out, "  ");
    put_number(out, b.has_bca, b.bca_lower, column_width);
    put_raw(out, "  ");
    put_number(out, b.has_bca, b.bca_upper, column_width);
    put_raw(out, "  ");
    // An undefined estimate has no replicates to leave out.
    put_last_cell(out, b.percentile_note == bootstrap_note::estimate_undefined ? "-" : std::to_string(b.left_out),
                  line.bootstrap_notes);
}

// The number of `text` among `notes`, which it joins if new (as a view
// for texts that outlive the notes, or as a copy).
template <class Text>
std::size_t note_number(std::vector<Text>& notes, std::string_view text) {
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i] == text) return i + 1;
    }
    notes.emplace_back(text);
    return notes.size();
}

// The bootstrap block: the method, then a line per estimate, then its
// notes, numbered on from the `earlier_notes` of the table above.
void write_bootstrap_block(text_output& out, const bootstrap_results& b, std::vector<table_line>& lines,
                           std::size_t earlier_notes) {
    std::vector<std::string> texts;
    for (table_line& line : lines) {
        for (const std::string& text : bootstrap_note_texts(*line.resampled)) {
            line.bootstrap_notes.push_back(earlier_notes + note_number(texts, text));
        }
    }
    const std::string level = level_text(b.level);
    put_raw(out, "Subject bootstrap: ");
    put_int(out, b.replicates);
    put_raw(out, b.rater_rows_resampled ? " resamples of the subjects with their raters, seed "
                                        : " resamples of the subjects, seed ");
    put_raw(out, std::to_string(b.seed));
    put_raw(out, "; ");
    put_raw(out, level);
    put_text(out, "% intervals.\n\n");
    put_padded(out, "Estimate", label_width);
    put_text(out, "Percentile          BCa                 Left out\n");
    for (const table_line& line : lines) put_bootstrap_line(out, line);
    put_text(out, "\n");
    put_raw(out, "Method: percentile, the replicates' order statistics at the level's tails; BCa, the same");
    put_text(out, "\n");
    put_raw(out, "corrected for bias and for skewness (the jackknife's acceleration). Left out: the replicates");
    put_text(out, "\n");
    put_raw(out, "where the estimate is undefined, not counted in its intervals.");
    put_text(out, "\n");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        put_raw(out, "(");
        put_int(out, static_cast<long>(earlier_notes + i + 1));
        put_raw(out, ") ");
        put_raw(out, texts[i]);
        put_text(out, ".\n");
    }
    put_text(out, "\n");
}

}  // namespace

std::string level_text(double level) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, level);
    return std::string(digits, static_cast<std::size_t>(result.ptr - digits));
}

std::string line_name(std::string_view name) {
    // Printable ASCII goes over as it is, one character a byte.
    const std::string_view first = name.substr(0, name_characters);
    if (std::all_of(first.begin(), first.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return std::string(first);
    }
    std::string shown;
    std::size_t count = 0;
    while (!name.empty() && count < name_characters) {
        const std::size_t length = utf8_length(name);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";  // U+FFFD, as the JSON shows such a byte
            name.remove_prefix(1);
        } else {
            shown += console_safe(name.substr(0, length));
            name.remove_prefix(length);
        }
        ++count;
    }
    // console_safe may have made a control byte four characters long.
    if (utf8_characters(shown) > name_characters) {
        std::size_t kept = 0;
        std::size_t at = 0;
        while (at < shown.size()) {
            const std::size_t length = utf8_length(std::string_view(shown).substr(at));
            if (kept == name_characters) break;
            at += length == 0 ? 1 : length;
            ++kept;
        }
        shown.resize(at);
    }
    return shown;
}

void write_interval_section(text_output& out, const agreement_intervals& r, const std::vector<std::string>& labels,
                            const estimate_bands* bands, const bootstrap_results* bootstrap) {
    std::vector<table_line> lines;
    std::vector<std::size_t> group_ends;  // an empty line after these lines
    const std::size_t k = r.category.size();
    const bool named = labels.size() == k;
    std::vector<double> classic;
    // Each line's bootstrap intervals, with --bootstrap.
    const auto resampled = [bootstrap](bootstrap_estimate e) {
        return bootstrap != nullptr ? &(*bootstrap)[e] : nullptr;
    };
    if (k > 2) {
        for (std::size_t j = 0; j < k; ++j) {
            const std::string name = named ? "Kappa, " + labels[j] : "Kappa, category # " + std::to_string(j + 1);
            lines.push_back({line_name(name), &r.category[j], {},
                             bootstrap != nullptr ? &bootstrap->category[j] : nullptr,
                             bands != nullptr ? &bands->category[j] : nullptr});
            classic.push_back(j < r.category_classic.size() ? r.category_classic[j] : r.category[j].value);
        }
        group_ends.push_back(lines.size());
    }
    const std::size_t kappa_lines = lines.size() + 1;
    for (const estimate_entry& entry : estimate_list) {
        const std::string_view name = shown_line_name(entry, r);
        if (name.empty()) continue;
        const benchmark_result* banded =
            bands != nullptr && entry.banded ? &bands->listed[listed_place(entry.id)] : nullptr;
        lines.push_back({std::string(name), &r[entry.id], {}, resampled(entry.id), banded});
        if (entry.id == bootstrap_estimate::overall) {
            classic.push_back(r.overall_classic);
            group_ends.push_back(lines.size());
        }
    }

    // The notes, numbered in the order of the lines that refer to them.
    std::vector<std::string_view> notes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const estimate& e = *lines[i].value;
        for (std::string_view text : note_texts(e)) lines[i].notes.push_back(note_number(notes, text));
        if (i < kappa_lines && e.has_value && fixed3_text(e.value) != fixed3_text(classic[i])) {
            lines[i].notes.push_back(note_number(notes, precision_note));
        }
    }

    const std::string level = level_text(r.level);
    put_text(out, "*** Confidence intervals ***\n\n");
    put_padded(out, "Estimate", label_width);
    put_raw(out, "Value     s.e.      ");
    put_padded(out, level + "% interval", 0);
    put_text(out, "\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_line(out, lines[i]);
        if (std::find(group_ends.begin(), group_ends.end(), i + 1) != group_ends.end()) put_text(out, "\n");
    }

    // The method, with the degrees of freedom of the t quantile.
    put_text(out, "\n");
    put_raw(out, "Method: linearized standard errors over subjects (not under H0); ");
    put_raw(out, level);
    put_raw(out, "% intervals: estimate +/- t x s.e., t of Student's t with ");
    put_int(out, r.df);
    put_raw(out, " degrees of freedom");
    // The estimates with degrees of freedom of their own, in one parenthesis.
    std::string own;
    for (const estimate_entry& entry : estimate_list) {
        const estimate& e = r[entry.id];
        const bool shown = shown_line_name(entry, r) == entry.line_name;
        if (entry.own_df.empty() || e.df == r.df || !shown) continue;
        own += (own.empty() ? "" : ", ") + std::string(entry.own_df) + ": " + std::to_string(e.df);
    }
    if (!own.empty()) put_raw(out, " (" + own + ")");
    put_text(out, ", clipped to [-1, 1] (percent agreement to [0, 1]).\n");
    for (std::size_t i = 0; i < notes.size(); ++i) {
        put_raw(out, "(");
        put_int(out, static_cast<long>(i + 1));
        put_raw(out, ") ");
        put_raw(out, notes[i]);
        put_text(out, ".\n");
    }
    put_text(out, "\n");
    if (bootstrap != nullptr) write_bootstrap_block(out, *bootstrap, lines, notes.size());
    if (bands == nullptr) return;

    // The bands: the estimate's own, and the benchmark band with its
    // cumulative probability.
    const std::span<const benchmark_band> scale = bands_of(bands->scale);
    put_raw(out, "Benchmark bands of ");
    put_raw(out, scale_title(bands->scale));
    put_raw(out, ": the band of the estimate, and the highest band whose probability,");
    put_text(out, "\n");
    put_raw(out, "cumulated from the top band down, reaches ");
    put_raw(out, level);
    put_raw(out, "% (from the estimate's normal distribution on [-1, 1]).");
    put_text(out, "\n\n");
    put_padded(out, "Estimate", label_width);
    put_padded(out, "Band", label_width);
    put_text(out, "Benchmark band (cumulative probability)\n");
    for (const table_line& line : lines) {
        if (line.bands == nullptr) continue;
        const benchmark_result& b = *line.bands;
        put_name(out, line.name);
        put_padded(out, b.has_band ? scale[b.band].name : "-", label_width);
        if (b.has_benchmark) {
            put_raw(out, scale[b.benchmark_band].name);
            put_raw(out, " (");
            put_fixed3(out, b.cumulative()[b.benchmark_band], 0);
            put_raw(out, ")");
        } else {
            put_raw(out, "-");
        }
        put_text(out, "\n");
    }
    put_text(out, "\n");
}
