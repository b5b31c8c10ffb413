# The membership probabilities of tests/stats/benchmark_bands_test.cpp, computed
# with R's pnorm outside the program. Run: Rscript tests/tools/benchmark_probabilities.R
# Membership probabilities of the normal (mean v, s.d. se) truncated to [-1, 1],
# each side taken from its own tail (lower.tail = FALSE above the mean).
mass <- function(a, b, v, se) {
  if (a >= v) pnorm(a, v, se, lower.tail = FALSE) - pnorm(b, v, se, lower.tail = FALSE)
  else if (b <= v) pnorm(b, v, se) - pnorm(a, v, se)
  else 1 - pnorm(a, v, se) - pnorm(b, v, se, lower.tail = FALSE)
}
probs <- function(v, se, lb, ub) sapply(seq_along(lb), function(i) mass(lb[i], ub[i], v, se)) / mass(-1, 1, v, se)
lk_lb <- c(.8, .6, .4, .2, 0, -1); lk_ub <- c(1, .8, .6, .4, .2, 0)
fl_lb <- c(.75, .4, -1); fl_ub <- c(1, .75, .4)
show <- function(name, p) { cat(name, "p:", sprintf("%.15g", p), "\n"); cat(name, "cum:", sprintf("%.15g", cumsum(p)), "\n") }
show("LK 0.43 0.05", probs(0.43, 0.05, lk_lb, lk_ub))
show("LK 0.05 0.12", probs(0.05, 0.12, lk_lb, lk_ub))
show("FL 0.05 0.12", probs(0.05, 0.12, fl_lb, fl_ub))
show("LK -25.5098039215686 17.934839375478", probs(-25.5098039215686, 17.934839375478, lk_lb, lk_ub))
show("LK 0.77544 0.14295", probs(0.77544, 0.14295, lk_lb, lk_ub))
