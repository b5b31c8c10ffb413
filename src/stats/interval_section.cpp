// SPDX-License-Identifier: Apache-2.0
#include "stats/interval_section.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "run/text_output.h"
#include "stats/agreement_intervals.h"

namespace {

// The heading's literal "Value     s.e.      " is spaced to match these widths: each number column
// takes 8 characters plus the 2 spaces written after it. Change them together.
constexpr int label_width = 22;
constexpr int column_width = 8;

// One line of the table: its label and its estimate.
struct table_line {
    std::string label;
    // Points into the caller's agreement_intervals, so the record must outlive the line and its
    // category vector must not be resized meanwhile.
    const estimate* value;
};

void put_number(text_output& out, bool known, double value, int width) {
    if (known) {
        put_fixed3(out, value, width);
    } else {
        put_padded(out, "-", width);
    }
}

void put_line(text_output& out, const table_line& line) {
    // The value depends on has_value, but the standard error and both bounds depend on has_se, so
    // a line can show a value followed by three dashes.
    const estimate& e = *line.value;
    put_padded(out, line.label, label_width);
    put_number(out, e.has_value, e.value, column_width);
    put_raw(out, "  ");
    put_number(out, e.has_se, e.se, column_width);
    put_raw(out, "  ");
    put_number(out, e.has_se, e.lower, column_width);
    put_raw(out, "  ");
    put_number(out, e.has_se, e.upper, 0);
    put_text(out, "\n");
}

}  // namespace

std::string level_text(double level) {
    char digits[32];
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, whatever the locale: 95.0 becomes "95", 99.5 stays "99.5". It writes no terminating
    // null, so the length comes from result.ptr.
    auto result = std::to_chars(digits, digits + sizeof digits, level);
    return std::string(digits, static_cast<std::size_t>(result.ptr - digits));
}

void write_interval_section(text_output& out, const agreement_intervals& r) {
    std::vector<table_line> lines;
    const std::size_t k = r.category.size();
    // With two categories both category kappas equal the overall kappa, so their lines would only
    // repeat it.
    if (k > 2) {
        for (std::size_t j = 0; j < k; ++j) {
            lines.push_back({"Kappa, category # " + std::to_string(j + 1), &r.category[j]});
        }
    }
    lines.push_back({"Kappa, overall", &r.overall});
    lines.push_back({"Gwet's AC1", &r.gwet_ac1});
    lines.push_back({"Brennan-Prediger", &r.brennan_prediger});
    lines.push_back({"Krippendorff's alpha", &r.krippendorff_alpha});

    const std::string level = level_text(r.level);
    put_text(out, "*** Confidence intervals ***\n\n");
    put_padded(out, "Estimate", label_width);
    put_raw(out, "Value     s.e.      ");
    put_padded(out, level + "% interval", 0);
    put_text(out, "\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        put_line(out, lines[i]);
        // Counts back from the four fixed lines at the end, so adding or removing one means
        // changing both offsets. With k = 3 there are 7 lines, and blank lines follow i = 2 (the
        // last category) and i = 3 (overall); with k = 2 only i = 0 matches.
        if (i + 4 == lines.size() || i + 5 == lines.size()) put_text(out, "\n");
    }

    // The method, with the degrees of freedom of the t quantile.
    put_text(out, "\n");
    put_raw(out, "Method: linearized standard errors over subjects (not under H0); ");
    put_raw(out, level);
    put_raw(out, "% intervals: estimate +/- t x s.e., t of Student's t with ");
    put_int(out, r.df);
    put_raw(out, " degrees of freedom");
    const estimate& alpha = r.krippendorff_alpha;
    // Alpha's degrees of freedom are named only when its interval is shown and they differ from
    // the shared ones.
    if (alpha.has_se && alpha.df != r.df) {
        put_raw(out, " (alpha: ");
        put_int(out, alpha.df);
        put_raw(out, ")");
    }
    put_text(out, ", clipped to [-1, 1].\n");
    for (const table_line& line : lines) {
        if (line.value->note == estimate_note::none) continue;
        put_raw(out, line.label);
        put_raw(out, ": ");
        put_raw(out, note_text(line.value->note));
        put_text(out, ".\n");
    }
    put_text(out, "\n");
}
