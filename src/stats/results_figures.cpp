// SPDX-License-Identifier: Apache-2.0
#include "stats/results_figures.h"

#include <cstddef>

#include "stats/direct_kappa.h"
#include "stats/kappa.h"
#include "stats/numeric/normal_tail.h"

critical_ratio category_ratio(float kappa, float se0) {
    critical_ratio r;
    if (se0 > 0) {
        r.z = kappa / se0;
        r.p = upper_tail(r.z);
    }
    return r;
}

critical_ratio overall_ratio(float kappa, float se0) {
    critical_ratio r;
    r.z = kappa / se0;
    r.p = upper_tail(r.z);
    return r;
}

float chance_expected_agreement(const kappa_results& results) { return 1 - results.sum_pq; }

double observed_agreement(const kappa_results& results, int n_categories) {
    const float kappa = results.kappa[static_cast<std::size_t>(n_categories)];
    return static_cast<double>(kappa) * results.sum_pq + chance_expected_agreement(results);
}

results_figures classic_figures(const kappa_results& results, int n_categories) {
    const std::size_t k = static_cast<std::size_t>(n_categories);
    results_figures f;
    f.single_precision = true;
    f.proportion.reserve(k);
    f.category.reserve(k);
    for (std::size_t j = 0; j < k; ++j) {
        const auto [z, p] = category_ratio(results.kappa[j], results.se0[j]);
        f.proportion.push_back(results.proportion[j]);
        f.category.push_back({results.kappa[j], results.se0[j], z, p, !tail_prefix(p).empty()});
    }
    const auto [z, p] = overall_ratio(results.kappa[k], results.se0[k]);
    f.overall = {results.kappa[k], results.se0[k], z, p, !tail_prefix(p).empty()};
    f.po = observed_agreement(results, n_categories);
    f.pe = chance_expected_agreement(results);
    return f;
}

results_figures direct_figures(const direct_results& r) {
    const std::size_t k = static_cast<std::size_t>(r.n_categories);
    results_figures f;
    f.proportion = r.proportion;
    f.category.reserve(k);
    for (std::size_t j = 0; j < k; ++j) f.category.push_back({r.kappa[j], r.se0[j], r.z[j], r.p[j], on_p_floor(r.p[j])});
    f.overall = {r.kappa[k], r.se0[k], r.z[k], r.p[k], on_p_floor(r.p[k])};
    f.po = r.po;
    f.pe = r.pe;
    return f;
}
