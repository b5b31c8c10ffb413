// SPDX-License-Identifier: Apache-2.0
// The list of the estimates that follow the categories' kappas: the
// overall kappa and the other coefficients, in the order of their values,
// each with its JSON key, its line in the interval section, when that line
// is shown and whether it gets benchmark bands. The interval record and the
// bootstrap results hold these estimates by their place in the list; the
// bootstrap, the JSON document, the interval section and the bands walk
// it. A new coefficient is its name in bootstrap_estimate and its row here;
// one formed from the others' estimates (a derived row) says how in its
// row, and the interval record and the bootstrap form it from the list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "stats/confidence_interval.h"

// The estimates of one table, in the order of their values: the kappa of
// each of the k categories, then these (one per row of estimate_list).
enum class bootstrap_estimate : std::size_t {
    overall,
    gwet_ac1,
    brennan_prediger,
    krippendorff_alpha,
    percent_agreement,
    fleiss_subject_weighted,
    cohen,
    conger,
};

// When an estimate has a line in the interval section.
enum class shown_line {
    always,
    ratings_vary,  // the subjects' numbers of ratings differ (otherwise it equals the overall kappa)
    two_raters,    // Cohen's kappa; where no raters are identified, a line says why (report/interval_section)
    more_raters,   // Conger's kappa: 3 to max_identified_raters raters (stats/rater_agreement.h)
};

// The place of `e` in the list (and in the records that hold the list's
// estimates).
constexpr std::size_t listed_place(bootstrap_estimate e) { return static_cast<std::size_t>(e); }

// The list's estimates (or values) of one table, read by name.
template <class T>
struct listed_view {
    std::span<const T> listed;  // by place
    const T& operator[](bootstrap_estimate e) const { return listed[listed_place(e)]; }
};

// How a derived row is formed from the estimates before it in the list,
// each a lambda that picks them and calls the coefficient's own function:
// its estimate in the interval record from theirs (other_coefficients forms
// it after the kappas and its own coefficients; Cohen's and Conger's kappas
// come later and cannot be used), and its value in the bootstrap (the
// table's, a replicate's, a value without one subject) from their values
// of the same table, empty where undefined. Both null: the estimate is
// computed by a unit of its own.
struct derived_estimate {
    estimate (*from_estimates)(listed_view<estimate> listed) = nullptr;
    std::optional<double> (*from_values)(listed_view<std::optional<double>> listed) = nullptr;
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
    derived_estimate derived{};
};

inline constexpr auto estimate_list = std::to_array<estimate_entry>({
    // id, JSON key, line, shown, banded, own degrees of freedom
    {bootstrap_estimate::overall, "", "Kappa, overall", shown_line::always, true, ""},
    {bootstrap_estimate::gwet_ac1, "gwet_ac1", "Gwet's AC1", shown_line::always, true, ""},
    {bootstrap_estimate::brennan_prediger, "brennan_prediger", "Brennan-Prediger", shown_line::always, true, ""},
    {bootstrap_estimate::krippendorff_alpha, "krippendorff_alpha", "Krippendorff's alpha", shown_line::always, true,
     "alpha"},
    {bootstrap_estimate::percent_agreement, "percent_agreement", "Percent agreement", shown_line::always, false, ""},
    {bootstrap_estimate::fleiss_subject_weighted, "fleiss_subject_weighted", "Fleiss, subject mean",
     shown_line::ratings_vary, true, ""},
    {bootstrap_estimate::cohen, "cohen", "Cohen's kappa", shown_line::two_raters, true, "Cohen"},
    {bootstrap_estimate::conger, "conger", "Conger's kappa", shown_line::more_raters, true, ""},
});

// The estimates after the categories' kappas: the rows of the list.
inline constexpr std::size_t estimates_after_categories = estimate_list.size();

// The list's rows stand in the order of their values.
consteval bool listed_in_order() {
    for (std::size_t e = 0; e < estimate_list.size(); ++e) {
        if (static_cast<std::size_t>(estimate_list[e].id) != e) return false;
    }
    return true;
}
static_assert(listed_in_order());

// The place of `e` among the values of a table of `n_categories` categories.
inline std::size_t estimate_index(int n_categories, bootstrap_estimate e) {
    return static_cast<std::size_t>(n_categories) + listed_place(e);
}

// Forms the estimates of the derived rows, in the list's order, from those
// before them in `listed` (by place).
inline void derive_estimates(std::span<estimate, estimates_after_categories> listed) {
    for (const estimate_entry& entry : estimate_list) {
        if (entry.derived.from_estimates == nullptr) continue;
        listed[listed_place(entry.id)] = entry.derived.from_estimates({listed});
    }
}

// The same for the values of one table (empty where undefined).
inline void derive_values(std::span<std::optional<double>, estimates_after_categories> listed) {
    for (const estimate_entry& entry : estimate_list) {
        if (entry.derived.from_values == nullptr) continue;
        listed[listed_place(entry.id)] = entry.derived.from_values({listed});
    }
}

// A derived row says how to form both its estimate and its values.
consteval bool derived_both_ways() {
    for (const estimate_entry& entry : estimate_list) {
        if ((entry.derived.from_estimates == nullptr) != (entry.derived.from_values == nullptr)) return false;
    }
    return true;
}
static_assert(derived_both_ways());
