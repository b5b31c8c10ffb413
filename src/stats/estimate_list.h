// SPDX-License-Identifier: Apache-2.0
// The list of the estimates that follow the categories' kappas: the
// overall kappa and the other coefficients, in the order of their values
// (bootstrap_estimate), each with where the interval record and the
// bootstrap results hold it, its JSON key, its line in the interval
// section, when that line is shown and whether it gets benchmark bands.
// The bootstrap, the JSON document, the interval section and the bands
// walk this list; a new coefficient is a row here (with its value in
// agreement_intervals and bootstrap_results and its sums in
// point_estimates).
#pragma once

#include <array>
#include <string_view>

#include "stats/bootstrap_record.h"
#include "stats/interval_record.h"
#include "stats/point_estimates.h"
#include "stats/rater_agreement.h"

// When an estimate has a line in the interval section.
enum class shown_line {
    always,
    ratings_vary,  // the subjects' numbers of ratings differ (otherwise it equals the overall kappa)
    two_raters,    // Cohen's kappa; where no raters are identified, the line says why under unidentified_line_name
    more_raters,   // Conger's kappa: 3 to max_identified_raters raters
};

struct estimate_entry {
    bootstrap_estimate id;
    std::string_view json_key;   // its key under "coefficients"; empty: an object of its own ("overall")
    std::string_view line_name;  // its line in the interval section
    shown_line shown;
    bool banded;                 // it gets benchmark bands (--benchmark)
    // Its name in the interval section's method line where its degrees of
    // freedom are not those of the kappas; empty: always theirs.
    std::string_view own_df;
    estimate agreement_intervals::*value;
    bootstrap_intervals bootstrap_results::*resampled;
};

inline constexpr std::array<estimate_entry, estimates_after_categories> estimate_list{{
    // id, JSON key, line, shown, banded, own degrees of freedom, record, bootstrap
    {bootstrap_estimate::overall, "", "Kappa, overall",
     shown_line::always, true, "",
     &agreement_intervals::overall, &bootstrap_results::overall},
    {bootstrap_estimate::gwet_ac1, "gwet_ac1", "Gwet's AC1",
     shown_line::always, true, "",
     &agreement_intervals::gwet_ac1, &bootstrap_results::gwet_ac1},
    {bootstrap_estimate::brennan_prediger, "brennan_prediger", "Brennan-Prediger",
     shown_line::always, true, "",
     &agreement_intervals::brennan_prediger, &bootstrap_results::brennan_prediger},
    {bootstrap_estimate::krippendorff_alpha, "krippendorff_alpha", "Krippendorff's alpha",
     shown_line::always, true, "alpha",
     &agreement_intervals::krippendorff_alpha, &bootstrap_results::krippendorff_alpha},
    {bootstrap_estimate::percent_agreement, "percent_agreement", "Percent agreement",
     shown_line::always, false, "",
     &agreement_intervals::percent_agreement, &bootstrap_results::percent_agreement},
    {bootstrap_estimate::fleiss_subject_weighted, "fleiss_subject_weighted", "Fleiss, subject mean",
     shown_line::ratings_vary, true, "",
     &agreement_intervals::fleiss_subject_weighted, &bootstrap_results::fleiss_subject_weighted},
    {bootstrap_estimate::cohen, "cohen", "Cohen's kappa",
     shown_line::two_raters, true, "Cohen",
     &agreement_intervals::cohen, &bootstrap_results::cohen},
    {bootstrap_estimate::conger, "conger", "Conger's kappa",
     shown_line::more_raters, true, "",
     &agreement_intervals::conger, &bootstrap_results::conger},
}};

// Cohen's line where the raters are not identified (or are too many).
inline constexpr std::string_view unidentified_line_name = "Cohen/Conger kappa";

// The list's rows stand in the order of their values.
consteval bool listed_in_order() {
    for (std::size_t e = 0; e < estimate_list.size(); ++e) {
        if (static_cast<std::size_t>(estimate_list[e].id) != e) return false;
    }
    return true;
}
static_assert(listed_in_order());

// The name of the line of `entry` in the interval section of `r`, or empty
// where it has none.
inline std::string_view shown_line_name(const estimate_entry& entry, const agreement_intervals& r) {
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
