// SPDX-License-Identifier: Apache-2.0
#include "stats/resampling.h"

#include <algorithm>
#include <cstddef>

#include "stats/binomial_draw.h"

std::vector<std::int64_t> resample_times(xoshiro256ss& g, std::span<const std::int64_t> times) {
    // ends[i]: the subjects of rows 0 to i, the numbers of the subjects of
    // row i running from ends[i - 1] to ends[i] - 1.
    std::vector<std::uint64_t> ends(times.size());
    std::uint64_t subjects = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        subjects += static_cast<std::uint64_t>(std::max<std::int64_t>(times[i], 0));
        ends[i] = subjects;
    }
    std::vector<std::int64_t> drawn(times.size(), 0);
    if (subjects == 0) return drawn;
    if (subjects > resampling_draw_limit) {
        // Row i takes a binomial share of the subjects not yet placed, its
        // probability its multiplicity over those of the rows from i on.
        std::uint64_t left = subjects;
        std::uint64_t weight = subjects;
        for (std::size_t i = 0; i < times.size(); ++i) {
            const auto row_times = static_cast<std::uint64_t>(std::max<std::int64_t>(times[i], 0));
            const std::uint64_t x = binomial_draw(g, left, row_times, weight);
            drawn[i] = static_cast<std::int64_t>(x);
            left -= x;
            weight -= row_times;
        }
        return drawn;
    }
    // The row of draw u is the first whose end is above u (the binary
    // search of the header), found from a guide: the subject numbers in
    // blocks of 2^shift, at least as many blocks as rows and fewer than
    // about twice as many, and for each block the first row that holds a
    // number of it. From there the rows are passed while their end is not
    // above u: a block holds at most 2^shift rows' ends, and a draw falls
    // in it with probability 2^shift / N <= 1 / rows, so that a draw passes
    // fewer than one row on average.
    const std::uint64_t rows = times.size();
    unsigned shift = 0;
    while (shift < 63 && (subjects >> (shift + 1)) >= rows) ++shift;
    std::vector<std::size_t> guide(static_cast<std::size_t>(((subjects - 1) >> shift) + 1));
    std::size_t first = 0;
    for (std::size_t b = 0; b < guide.size(); ++b) {
        const std::uint64_t start = static_cast<std::uint64_t>(b) << shift;
        while (ends[first] <= start) ++first;
        guide[b] = first;
    }
    for (std::uint64_t d = 0; d < subjects; ++d) {
        const std::uint64_t u = below(g, subjects);
        // u < subjects = ends.back(): always a row, never one of 0 subjects.
        std::size_t row = guide[static_cast<std::size_t>(u >> shift)];
        while (ends[row] <= u) ++row;
        ++drawn[row];
    }
    return drawn;
}
