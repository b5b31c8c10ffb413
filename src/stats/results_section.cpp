// SPDX-License-Identifier: Apache-2.0
#include "stats/results_section.h"

#include "run/run_context.h"
#include "stats/kappa.h"
#include "stats/normal_tail.h"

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

void write_results(run_context& ctx, kappa_results& results) {
    text_output& out = ctx.out_file;
    const int k = ctx.n_categories;
    put_text(out, "\n*** Results ***\n\n");
    if (k > 2) {
        put_text(out, "Category  Kappa     s.e.0(k)  z        p-value\n");
        for (int j = 0; j < k; ++j) {
            const float kappa = results.kappa[j];
            const float se = results.se0[j];
            const auto [z, p] = category_ratio(kappa, se);
            put_raw(out, "  # ");
            put_int(out, j + 1, 2);
            put_raw(out, "    ");
            put_fixed3(out, kappa, column_width);
            put_raw(out, "  ");
            put_fixed3(out, se, column_width);
            put_raw(out, "  ");
            put_fixed3(out, z, column_width);
            put_raw(out, " ");
            put_raw(out, tail_prefix(p));
            put_general3(out, p, column_width);
            put_text(out, "\n");
        }
        put_text(out, "\n");
    }
    const float kappa = results.kappa[k];
    const float se = results.se0[k];
    const float pe = chance_expected_agreement(results);
    const auto [z, p] = overall_ratio(kappa, se);
    const double po = observed_agreement(results, k);
    put_raw(out, "Overall proportion of observed agreement:     Po = ");
    put_fixed3(out, po);
    put_text(out, "\nOverall proportion of chance-expected:        Pe = ");
    put_fixed3(out, pe);
    put_text(out, "\n\nOverall value of kappa:                        k = ");
    put_fixed3(out, kappa);
    put_text(out, "\n\nKappa Standard Error (H0: K=0):         s.e.0(k) = ");
    put_fixed3(out, se);
    put_text(out, "\nCritical ratio:                 z = k / s.e.0(k) = ");
    put_fixed3(out, z);
    put_text(out, "\np-value:                                       p = ");
    put_raw(out, tail_prefix(p));
    put_general3(out, p);
    put_text(out, "\n\n");

    free_fvector(results.se0);
    free_fvector(results.kappa);
    free_fvector(results.imbalance_term);
    free_fvector(results.disagreement);
    free_fvector(results.proportion);
}
