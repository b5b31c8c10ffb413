// SPDX-License-Identifier: Apache-2.0
// The draws of the subject bootstrap: which subjects each replicate takes.
// They are made with integers only (past 10^7 subjects also with double
// operations and the program's own logarithm and exponential, each step
// fixed: stats/binomial_draw.h), so that the same seed gives the same
// replicates, bit for bit, on every platform and with every compiler. What
// follows describes each step exactly enough for another program to repeat
// the draws; tests/tools/resampling_reference.py is such a program.
//
// The generator, the replicates' streams and the uniform integers are
// described in stats/random_generator.h.
//
// A resampling of N subjects held as distinct rows, row i standing for
// times_i subjects, N = the sum of the times (a negative multiplicity
// counts as 0):
// - N up to 10^7 (resampling_draw_limit): N draws in [0, N) as above, one
//   after the other from the replicate's stream; draw u is subject u of
//   the subjects numbered in row order, that is the first row i whose
//   cumulative multiplicity times_0 + ... + times_i exceeds u. The new
//   multiplicity of a row is the number of draws that fell in it.
// - N above 10^7: the same multinomial distribution drawn row by row, each
//   row's new multiplicity a binomial variate given those of the rows
//   before it: with n = N and W = N at first, for each row i in order,
//       x_i = binomial_draw(n, times_i, W) (stats/binomial_draw.h: n
//             trials of probability times_i / W, from the replicate's
//             stream; no output used where times_i is 0, where n is 0 or
//             where times_i = W, the last row holding subjects);
//       n = n - x_i; W = W - times_i.
//   O(rows) expected time whatever N is. (Earlier builds drew every table
//   subject by subject: for more than 10^7 subjects the same seed now
//   gives other replicates, of the same distribution.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "stats/random_generator.h"

// The most subjects that a resampling draws one by one; above, the rows'
// multiplicities are drawn as binomial variates.
inline constexpr std::uint64_t resampling_draw_limit = 10'000'000;

// One resampling, from `g`, of the subjects of distinct rows with the
// multiplicities `times` (0 or more each, their sum N below 2^63; a
// negative multiplicity counts as 0): the new multiplicity of each row, in
// the same order, summing to N. Up to resampling_draw_limit subjects it
// makes N draws, each found among the rows (the row of the description
// above) through a guide table of the subject numbers by blocks: O(N)
// expected time per replicate; above, one binomial variate a row: O(rows)
// expected time. O(rows) memory either way. With N = 0 nothing is drawn.
std::vector<std::int64_t> resample_times(xoshiro256ss& g, std::span<const std::int64_t> times);
