// SPDX-License-Identifier: Apache-2.0
#include "stats/results_section.h"

#include "run/run_context.h"
#include "stats/kappa.h"
#include "stats/normal_tail.h"

namespace {

constexpr int column_width = 8;

}  // namespace

void write_results(run_context& ctx, kappa_results& results) {
    text_output& out = ctx.out_file;
    const int k = ctx.n_categories;
    put_text(out, "\n*** Results ***\n\n");
    if (k > 2) {
        put_text(out, "Category  Kappa     s.e.0(k)  z        p-value\n");
        for (int j = 0; j < k; ++j) {
            const float kappa = results.kappa[j];
            const float se = results.se0[j];
            float z = 0;
            float p = 1;
            if (se > 0) {
                z = kappa / se;
                p = upper_tail(z);
            }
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
    const float s1 = results.sum_pq;
    const float kappa = results.kappa[k];
    const float se = results.se0[k];
    const float pe = 1 - s1;
    const float z = kappa / se;
    const double po = static_cast<double>(kappa) * s1 + pe;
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
    const float p = upper_tail(z);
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
