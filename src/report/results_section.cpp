// SPDX-License-Identifier: Apache-2.0
#include "report/results_section.h"

#include <vector>

#include "datafile/run_context.h"
#include "base/text_output.h"
#include "stats/direct_kappa.h"
#include "stats/kappa.h"
#include "stats/numeric/normal_tail.h"

namespace {

constexpr int column_width = 8;

}  // namespace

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

void write_results_text(text_output& out, std::span<const shown_test> categories, const shown_test& overall,
                        double po, double pe) {
    put_text(out, "\n*** Results ***\n\n");
    if (categories.size() > 2) {
        put_text(out, "Category  Kappa     s.e.0(k)  z        p-value\n");
        for (std::size_t j = 0; j < categories.size(); ++j) {
            const shown_test& c = categories[j];
            put_raw(out, "  # ");
            put_int(out, static_cast<long>(j) + 1, 2);
            put_raw(out, "    ");
            put_fixed3(out, c.kappa, column_width);
            put_raw(out, "  ");
            put_fixed3(out, c.se0, column_width);
            put_raw(out, "  ");
            put_fixed3(out, c.z, column_width);
            put_raw(out, " ");
            put_raw(out, c.floor ? "<" : "");
            put_general3(out, c.p, column_width);
            put_text(out, "\n");
        }
        put_text(out, "\n");
    }
    put_raw(out, "Overall proportion of observed agreement:     Po = ");
    put_fixed3(out, po);
    put_text(out, "\nOverall proportion of chance-expected:        Pe = ");
    put_fixed3(out, pe);
    put_text(out, "\n\nOverall value of kappa:                        k = ");
    put_fixed3(out, overall.kappa);
    put_text(out, "\n\nKappa Standard Error (H0: K=0):         s.e.0(k) = ");
    put_fixed3(out, overall.se0);
    put_text(out, "\nCritical ratio:                 z = k / s.e.0(k) = ");
    put_fixed3(out, overall.z);
    put_text(out, "\np-value:                                       p = ");
    put_raw(out, overall.floor ? "<" : "");
    put_general3(out, overall.p);
    put_text(out, "\n\n");
}

// The classic statistics are 32-bit floats, widened exactly to doubles.
void write_results(run_context& ctx, kappa_results& results) {
    const int k = ctx.n_categories;
    std::vector<shown_test> categories;
    for (int j = 0; j < k; ++j) {
        const auto [z, p] = category_ratio(results.kappa[j], results.se0[j]);
        categories.push_back({results.kappa[j], results.se0[j], z, p, !tail_prefix(p).empty()});
    }
    const auto [z, p] = overall_ratio(results.kappa[k], results.se0[k]);
    write_results_text(ctx.out_file, categories, {results.kappa[k], results.se0[k], z, p, !tail_prefix(p).empty()},
                       observed_agreement(results, k), chance_expected_agreement(results));

    free_fvector(results.se0);
    free_fvector(results.kappa);
    free_fvector(results.imbalance_term);
    free_fvector(results.disagreement);
    free_fvector(results.proportion);
}

void write_direct_results(text_output& out, const direct_results& r) {
    const std::size_t k = static_cast<std::size_t>(r.n_categories);
    std::vector<shown_test> categories;
    for (std::size_t j = 0; j < k; ++j) {
        categories.push_back({r.kappa[j], r.se0[j], r.z[j], r.p[j], on_p_floor(r.p[j])});
    }
    write_results_text(out, categories, {r.kappa[k], r.se0[k], r.z[k], r.p[k], on_p_floor(r.p[k])}, r.po, r.pe);
}
