// SPDX-License-Identifier: Apache-2.0
#include "stats/confidence_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <version>

// Boost.Math's root finders include <iostream> for nothing but their
// debugging output (BOOST_MATH_INSTRUMENT). With libstdc++ that header
// would construct the standard streams at every start of the program, a
// cost to every run, with --ci or without; its include guard keeps it out.
#if defined(__GLIBCXX__) && !defined(BOOST_MATH_INSTRUMENT) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif
// Boost.Math reports its errors through errno and a NaN or infinite result
// instead of an exception, also inside its own functions that use the
// default policy: nothing may be thrown out of a run, and no code that
// formats an exception's message (with the standard streams) is linked in.
// The quantile is computed in double, not in a wider type.
#define BOOST_MATH_DOMAIN_ERROR_POLICY errno_on_error
#define BOOST_MATH_POLE_ERROR_POLICY errno_on_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY errno_on_error
#define BOOST_MATH_UNDERFLOW_ERROR_POLICY errno_on_error
#define BOOST_MATH_DENORM_ERROR_POLICY errno_on_error
#define BOOST_MATH_EVALUATION_ERROR_POLICY errno_on_error
#define BOOST_MATH_ROUNDING_ERROR_POLICY errno_on_error
#define BOOST_MATH_INDETERMINATE_RESULT_ERROR_POLICY errno_on_error
#define BOOST_MATH_PROMOTE_DOUBLE_POLICY false
#include <boost/math/distributions/students_t.hpp>

double t_quantile(std::int64_t df, double probability) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (df < 1 || !(probability > 0 && probability < 1)) return nan;
    // Exact as a double up to 2^53 degrees of freedom, the most subjects.
    const boost::math::students_t_distribution<double> distribution(static_cast<double>(df));
    const double t = boost::math::quantile(distribution, probability);
    return std::isfinite(t) ? t : nan;
}

double interval_factor(std::int64_t df, double level) { return t_quantile(df, (1 + level / 100) / 2); }

estimate interval_estimate(double value, double se, std::int64_t df, double t) {
    if (!std::isfinite(value)) return undefined_estimate(estimate_note::not_computable, df);
    if (!std::isfinite(se) || se < 0 || !std::isfinite(t)) {
        return value_only(value, estimate_note::not_computable, df);
    }
    estimate e;
    e.has_value = true;
    e.value = value;
    e.has_se = true;
    e.se = se;
    e.df = df;
    // A value just above 1 or just below -1 by rounding stays inside.
    e.upper = std::min(value + t * se, std::max(1.0, value));
    e.lower = value - t * se;
    if (value >= -1) {
        e.lower = std::max(e.lower, -1.0);
    } else {
        e.unclipped_lower = true;
    }
    if (se == 0) e.note = estimate_note::zero_width;
    return e;
}

estimate linearized_estimate(double value, double centred_sum, std::int64_t subjects, std::int64_t df, double t,
                             bool too_few, bool exact_zero) {
    if (too_few) return value_only(value, estimate_note::too_few_subjects, df);
    if (exact_zero) return interval_estimate(value, 0, df, t);
    const double n = static_cast<double>(subjects);
    return interval_estimate(value, std::sqrt(centred_sum / (n * (n - 1))), df, t);
}

estimate value_only(double value, estimate_note note, std::int64_t df) {
    if (!std::isfinite(value)) return undefined_estimate(estimate_note::not_computable, df);
    estimate e;
    e.has_value = true;
    e.value = value;
    e.df = df;
    e.note = note;
    return e;
}

estimate undefined_estimate(estimate_note note, std::int64_t df) {
    estimate e;
    e.df = df;
    e.note = note;
    return e;
}

std::string_view unclipped_lower_text() { return "the estimate is below -1, the lower end is not clipped at -1"; }

std::vector<std::string_view> note_texts(const estimate& e) {
    std::vector<std::string_view> texts;
    if (e.note != estimate_note::none) texts.push_back(note_text(e.note));
    if (e.unclipped_lower) texts.push_back(unclipped_lower_text());
    if (e.few_subjects) texts.push_back(few_subjects_text());
    return texts;
}

std::string_view few_subjects_text() {
    return "few subjects rate this category: the interval may be too narrow, see --bootstrap";
}

std::string_view note_text(estimate_note note) {
    switch (note) {
        case estimate_note::none: break;
        case estimate_note::zero_width: return "standard error 0, the interval has zero width";
        case estimate_note::unused_category: return "nobody used the category, no interval";
        case estimate_note::no_chance_disagreement: return "chance agreement is 1, the coefficient is undefined";
        case estimate_note::too_few_subjects:
            return "fewer than two subjects with two or more ratings, no standard error";
        case estimate_note::not_computable: return "not computable for these data";
        case estimate_note::raters_not_identified: return "raters are not identified in the count form";
        case estimate_note::too_many_raters: return "more than 25 raters";
        case estimate_note::not_two_raters: return "three raters or more: see Conger's kappa";
        case estimate_note::two_raters_only: return "two raters: see Cohen's kappa";
        case estimate_note::too_few_shared: return "fewer than two subjects rated by both raters, no standard error";
    }
    return "";
}
