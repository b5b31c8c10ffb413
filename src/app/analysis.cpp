// SPDX-License-Identifier: Apache-2.0
#include "app/analysis.h"

#include <utility>

#include "base/messages.h"
#include "report/interval_section.h"
#include "stats/folded_rows.h"
#include "stats/other_coefficients.h"
#include "stats/rater_agreement.h"
#include "stats/rater_rows.h"

// Carries a run from its folded counts to its results: analyse() fills one analysis record with
// coefficients, rater figures, bootstrap and bands, and write_analysis_sections() later prints
// from that same record, so it has to run second. The kappas' intervals must be in the record
// before analyse() starts. Both take their optional parts through extra_sections_of(), which gives
// a pointer into the record for each part asked for and null for the others, so the record must
// outlive what it returns.
extra_sections extra_sections_of(const command_options& options, const analysis& a) {
    return {options.benchmark != benchmark_scale::none ? &a.bands : nullptr, options.per_rater ? &a.raters : nullptr,
            options.bootstrap > 0 ? &a.bootstrap : nullptr};
}

std::string analyse(const command_options& options, const folded_rows& counts, rater_input raters,
                    const json_names& names, const json_head& head, const results_figures& figures, analysis& a) {
    // With neither --ci nor --json the record stays as it came in and the result is "".
    if (options.intervals || options.json) {
        other_coefficients(counts, a.intervals);
        if (raters.rows != nullptr) {
            rater_kappas(*raters.rows, a.intervals);
            if (options.per_rater) {
                a.raters.identified = true;
                // raters was passed by value, so its names can be moved out; its rows are still
                // read below.
                a.raters.names = std::move(raters.names);
                a.raters.results = per_rater(*raters.rows, true);
            }
        } else if (raters.why_not == estimate_note::too_many_raters) {
            too_many_raters(a.intervals, raters.count);
            a.raters.why_not = estimate_note::too_many_raters;
        } else {
            raters_not_identified(a.intervals);
            a.raters.why_not = estimate_note::raters_not_identified;
        }
        // Runs after the coefficients because it takes a.intervals as filled above; raters.rows
        // may still be null here.
        if (options.bootstrap > 0) {
            a.bootstrap = subject_bootstrap(counts, raters.rows, a.intervals,
                                            bootstrap_settings_of(options, counts.n_categories));
        }
        if (options.benchmark != benchmark_scale::none) a.bands = benchmark_estimates(options.benchmark, a.intervals);
    }
    if (!options.json) return "";
    return results_json(names, head, figures, a.intervals, extra_sections_of(options, a));
}

void write_analysis_sections(text_output& out, const command_options& options, const analysis& a,
                             const std::vector<std::string>& labels) {
    // With --json alone the figures exist in the record, but the text report gets no further
    // section.
    if (!options.intervals) return;
    const extra_sections extra = extra_sections_of(options, a);
    write_interval_section(out, a.intervals, labels, extra.bands, extra.bootstrap);
    if (options.per_rater) write_per_rater_section(out, a.raters, labels);
}

std::string_view kappa_status_message(kappa_status status) {
    switch (status) {
        case kappa_status::one_category: return messages::one_category;
        case kappa_status::one_rating_each: return messages::one_rating_each;
        case kappa_status::undefined: return messages::kappa_undefined;
        case kappa_status::defined: break;
    }
    // Reached for kappa_status::defined, which has no message to end a run with.
    return {};
}
