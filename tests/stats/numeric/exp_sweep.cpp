// SPDX-License-Identifier: Apache-2.0
// Checks correct_exp against MPFR on every argument the normal tail can give
// it: x = f * f for every non-negative 32-bit float f with f * f <= 55.5.
// A test-only tool (it links MPFR; the program never does).
//
//   exp_sweep [--threads N] [--table FILE]
//       The whole sweep. Prints the number of arguments, the mismatches of
//       correct_exp and of the C library's std::exp, the largest error of
//       exp_double_double in ulps of the result, the arguments nearest to a
//       rounding midpoint and the run time; exits 1 on any mismatch of
//       correct_exp. With --table, writes the hard cases and the fixed-seed
//       sample of exp_sample.h with MPFR's results to FILE, a C++ table for
//       the unit test (tests/stats/numeric/exp_reference_table.inc).
//   exp_sweep --random N
//       N random doubles over the whole range of exp, against MPFR.
//   exp_sweep --constants
//       The constants of correct_exp.cpp, from MPFR.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stats/numeric/correct_exp.h"
#include "stats/numeric/exp_sample.h"

namespace {

// MPFR's exp(x) at a precision far above double's, with what follows from it.
struct reference {
    // The defaults describe an exact result; the call operator of `exact_exp` below fills the
    // fields in.
    double rounded = 0;        // exp(x) rounded to the nearest double
    double midpoint_ulps = 0;  // exp(x) minus the nearest midpoint, in ulps
    bool exact_tie = false;    // the 160-bit value is a midpoint: undecided
    double dd_error_ulps = 0;  // exp_double_double(x) minus exp(x), in ulps
};

// Keeps three MPFR numbers as scratch space, so one object can serve millions of calls without
// allocating again. Each call overwrites them, so an object must not be shared between threads;
// `sweep` gives every worker its own.
class exact_exp {
public:
    exact_exp() {
        // 64 bits hold any double exactly, so the argument itself adds no error.
        mpfr_init2(x_, 64);
        mpfr_init2(y_, 160);
        mpfr_init2(t_, 160);
    }
    ~exact_exp() {
        mpfr_clear(x_);
        mpfr_clear(y_);
        mpfr_clear(t_);
    }
    // A copy would share the MPFR storage, and both destructors would clear it.
    exact_exp(const exact_exp&) = delete;
    exact_exp& operator=(const exact_exp&) = delete;

    // For x whose exp is a normal double.
    reference operator()(double x, double_double dd) {
        reference r;
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_exp(y_, x_, MPFR_RNDN);
        r.rounded = mpfr_get_d(y_, MPFR_RNDN);
        // exp(x) is positive, so rounding toward zero gives the double at or just below it;
        // `below` and `above` then enclose the value, and the midpoint is `below` + ulp / 2.
        const double below = mpfr_get_d(y_, MPFR_RNDZ);
        const double above = std::nextafter(below, INFINITY);
        const double ulp = above - below;
        if (mpfr_cmp_d(y_, below) == 0) {
            // exp(0) = 1, or 1 + x for x below 2^-160: half an ulp below
            // the midpoint.
            r.midpoint_ulps = -0.5;
        } else {
            mpfr_sub_d(t_, y_, below, MPFR_RNDN);  // exact: 160 bits hold it
            mpfr_sub_d(t_, t_, ulp / 2, MPFR_RNDN);
            // The sign tells which way exp(x) rounds. A value 0.75 ulp above `below` gives 0.75 -
            // 0.5 = +0.25 and rounds up to `above`; one 0.4 ulp above it gives -0.1 and rounds
            // down.
            r.midpoint_ulps = mpfr_get_d(t_, MPFR_RNDN) / ulp;
            // `y_` is itself rounded to 160 bits, so a zero here doesn't tell on which side of the
            // midpoint the true value lies, and `rounded` is then undecided.
            r.exact_tie = mpfr_zero_p(t_) != 0;
        }
        // Measured again from the rounded result, because `ulp` belongs to `below`: when exp(x)
        // rounds up to a power of two such as 2, the spacing above it is 2^-51, not 2^-52.
        const double result_ulp = std::nextafter(r.rounded, INFINITY) - r.rounded;
        // The two parts are added and compared at 160 bits; in double arithmetic the sum would
        // collapse to `hi` and the error to be measured would vanish.
        mpfr_set_d(t_, dd.hi, MPFR_RNDN);
        mpfr_add_d(t_, t_, dd.lo, MPFR_RNDN);
        mpfr_sub(t_, t_, y_, MPFR_RNDN);
        r.dd_error_ulps = mpfr_get_d(t_, MPFR_RNDN) / result_ulp;
        return r;
    }

private:
    mpfr_t x_, y_, t_;
};

// One argument with MPFR's result. `f` is the float whose square is `x`; rows made from the sample
// carry 0 there, since the table doesn't print it.
struct hard_case {
    float f;
    double x;
    double expected;
    double midpoint_ulps;
};

// The counts and cases of one worker, written without locks because no other thread touches them.
// `sweep` merges them into one more `tally` after the join.
struct tally {
    std::uint64_t arguments = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t library_mismatches = 0;
    std::uint64_t ties = 0;
    double largest_dd_error_ulps = 0;
    // While sweeping this is a heap with the farthest case in front; it is in order of distance
    // only after the sort in `sweep`.
    std::vector<hard_case> nearest;         // the arguments nearest to a midpoint
    std::vector<hard_case> first_mismatches;
    std::vector<hard_case> library_misrounded;  // every one of them
};

// Applies to each worker and to the merged list. Any case among the 64 nearest overall is also
// among the 64 nearest of its worker, so merging loses none.
constexpr std::size_t kept_nearest = 64;

// Used as the less-than of the heap, this puts the largest distance at the front, which is the
// case to drop next.
bool nearer(const hard_case& a, const hard_case& b) {
    return std::fabs(a.midpoint_ulps) < std::fabs(b.midpoint_ulps);
}

// Keeps the `kept_nearest` smallest distances seen so far at the cost of one comparison for most
// arguments. With the list full and 1e-7 ulp in front, a case at 2e-7 is ignored, while one at
// 5e-8 replaces the front.
void keep_nearest(std::vector<hard_case>& nearest, const hard_case& c) {
    if (nearest.size() < kept_nearest) {
        nearest.push_back(c);
        std::push_heap(nearest.begin(), nearest.end(), nearer);
    } else if (nearer(c, nearest.front())) {
        // `pop_heap` only moves the farthest case to the back; it is overwritten there, and
        // `push_heap` restores the heap order.
        std::pop_heap(nearest.begin(), nearest.end(), nearer);
        nearest.back() = c;
        std::push_heap(nearest.begin(), nearest.end(), nearer);
    }
}

// Covers the bit patterns from `from` up to but not including `to`, and adds to `t` without
// resetting it, so a worker can pass the same tally for many chunks.
void sweep_range(std::uint32_t from, std::uint32_t to, exact_exp& exact, tally& t) {
    for (std::uint32_t bits = from; bits < to; ++bits) {
        const float f = std::bit_cast<float>(bits);
        // The square is exact: a float has 24 significant bits, so the product needs at most 48 of
        // a double's 53, and even the smallest subnormal, 2^-149, squares to a normal double,
        // 2^-298.
        const double x = static_cast<double>(f) * static_cast<double>(f);
        const reference r = exact(x, exp_double_double(x));
        const hard_case c{f, x, r.rounded, r.midpoint_ulps};
        ++t.arguments;
        if (r.exact_tie) ++t.ties;
        t.largest_dd_error_ulps = std::max(t.largest_dd_error_ulps, std::fabs(r.dd_error_ulps));
        keep_nearest(t.nearest, c);
        if (std::bit_cast<std::uint64_t>(correct_exp(x)) != std::bit_cast<std::uint64_t>(r.rounded)) {
            // Each mismatch is counted but only the first 20 of a worker are stored, so a badly
            // wrong function can't fill memory or flood the output.
            if (++t.mismatches <= 20) t.first_mismatches.push_back(c);
        }
        if (std::bit_cast<std::uint64_t>(std::exp(x)) != std::bit_cast<std::uint64_t>(r.rounded)) {
            ++t.library_mismatches;
            // Stored without a limit, because `write_table` picks its rows evenly from the whole
            // list.
            t.library_misrounded.push_back(c);
        }
    }
}

void print_case(const char* prefix, const hard_case& c) {
    std::printf("%s f = %a, x = %a: exp = %a, %+.3g ulp from the midpoint, correct_exp %a, std::exp %a\n",
                prefix, static_cast<double>(c.f), c.x, c.expected, c.midpoint_ulps, correct_exp(c.x),
                std::exp(c.x));
}

// Expects both lists sorted, `nearest` by distance and `library_misrounded` by x. `%a` prints
// hexadecimal floats, so the doubles read back bit for bit when the table is compiled.
void write_table(const std::string& path, const std::vector<hard_case>& nearest,
                 const std::vector<hard_case>& library_misrounded) {
    std::ofstream out(path, std::ios::binary);
    out << "// SPDX-License-Identifier: Apache-2.0\n"
           "// Generated by `exp_sweep --table` from MPFR, not from the program: each row\n"
           "// holds an argument x and MPFR's exp(x) rounded to the nearest double.\n"
           "// First the float squares whose exp lies nearest to a rounding midpoint\n"
           "// over the whole sweep, then some on which glibc's std::exp misrounded on\n"
           "// the machine of the sweep, then the start of the fixed-seed sample of\n"
           "// exp_sample.h. The comment gives the distance to the midpoint in ulps.\n";
    char line[160];
    auto row = [&](const hard_case& c) {
        std::snprintf(line, sizeof line, "    {%a, %a},  // %+.3e\n", c.x, c.expected, c.midpoint_ulps);
        out << line;
    };
    out << "// nearest to a midpoint\n";
    for (const auto& c : nearest) row(c);
    out << "// misrounded by glibc\n";
    // Takes every step-th case so that the rows spread over the range of x. 200 cases give a step
    // of 200 / 64 = 3 and 67 rows; the minimum of 1 keeps the loop moving when there are fewer
    // than 64.
    const std::size_t step = std::max<std::size_t>(1, library_misrounded.size() / 64);
    for (std::size_t i = 0; i < library_misrounded.size(); i += step) row(library_misrounded[i]);
    out << "// the start of the sample\n";
    exact_exp exact;
    exp_sample sample;
    // The unit test recognises these rows by the sample's first value and expects exactly 1000 of
    // them, in order and at the end of the table. Change the count or the place in both.
    for (int i = 0; i < 1000; ++i) {
        const double x = sample.next();
        const reference r = exact(x, exp_double_double(x));
        row({0, x, r.rounded, r.midpoint_ulps});
    }
}

// Splits the bit patterns among the workers, merges their tallies, prints the report and returns
// the exit status. `threads` must be at least 1, or nothing would be checked.
int sweep(unsigned threads, const std::string& table) {
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t end = exp_sample_bits_end;
    // 2^18 patterns, which makes roughly 4,150 chunks: large enough that the shared counter is
    // rarely touched, small enough that the workers finish close together.
    constexpr std::uint32_t chunk = 1u << 18;
    std::atomic<std::uint32_t> next{0};
    // Sized before any thread starts, since a later reallocation would move the elements that the
    // workers write to.
    std::vector<tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        // `i` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        workers.emplace_back([&, i] {
            exact_exp exact;
            for (;;) {
                // Each `fetch_add` hands out a different start, so no pattern is swept twice. The
                // counter runs past `end` by at most one chunk per worker, far from overflowing 32
                // bits.
                const std::uint32_t from = next.fetch_add(chunk);
                if (from >= end) break;
                sweep_range(from, std::min(end, from + chunk), exact, tallies[i]);
            }
        });
    }
    // The tallies may be read only after this join.
    for (auto& w : workers) w.join();

    tally all;
    for (auto& t : tallies) {
        all.arguments += t.arguments;
        all.mismatches += t.mismatches;
        all.library_mismatches += t.library_mismatches;
        all.ties += t.ties;
        all.largest_dd_error_ulps = std::max(all.largest_dd_error_ulps, t.largest_dd_error_ulps);
        for (const auto& c : t.nearest) keep_nearest(all.nearest, c);
        all.first_mismatches.insert(all.first_mismatches.end(), t.first_mismatches.begin(), t.first_mismatches.end());
        all.library_misrounded.insert(all.library_misrounded.end(), t.library_misrounded.begin(),
                                      t.library_misrounded.end());
    }
    // The report and the table need the nearest case first, which a heap doesn't give beyond its
    // front.
    std::sort(all.nearest.begin(), all.nearest.end(), nearer);
    // Which worker got which chunk varies from run to run; sorting by x makes the table
    // independent of that and of the number of threads.
    std::sort(all.library_misrounded.begin(), all.library_misrounded.end(),
              [](const hard_case& a, const hard_case& b) { return a.x < b.x; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("arguments: %llu (float squares 0 to %a)\n", static_cast<unsigned long long>(all.arguments),
                static_cast<double>(std::bit_cast<float>(end - 1)) * static_cast<double>(std::bit_cast<float>(end - 1)));
    std::printf("correct_exp mismatches: %llu\n", static_cast<unsigned long long>(all.mismatches));
    for (const auto& c : all.first_mismatches) print_case("  mismatch:", c);
    std::printf("std::exp mismatches: %llu\n", static_cast<unsigned long long>(all.library_mismatches));
    std::printf("undecided ties at 160 bits: %llu\n", static_cast<unsigned long long>(all.ties));
    std::printf("largest error of exp_double_double: %.3g ulp (2^%.1f ulp)\n", all.largest_dd_error_ulps,
                std::log2(all.largest_dd_error_ulps));
    std::printf("nearest to a midpoint:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(8, all.nearest.size()); ++i) print_case("  ", all.nearest[i]);
    std::printf("threads: %u, time: %.1f s\n", threads, seconds);
    if (!table.empty()) {
        write_table(table, all.nearest, all.library_misrounded);
        std::printf("table written to %s\n", table.c_str());
    }
    // An undecided tie fails the sweep as well, because the reference it was compared with is not
    // certain.
    return all.mismatches == 0 && all.ties == 0 ? 0 : 1;
}

// Random doubles over the whole range of exp, against MPFR: every result
// must be faithful, and is reported when not correctly rounded.
int random_doubles(long count) {
    // The fixed seed gives the same arguments in each run, so a reported case can be reproduced.
    std::mt19937_64 gen(20261223);
    mpfr_t x, y;
    mpfr_init2(x, 64);
    mpfr_init2(y, 53);
    long not_faithful = 0, not_correct = 0, normal = 0;
    double largest_dd_error = 0;
    exact_exp exact;
    for (long i = 0; i < count; ++i) {
        // Uniform over [-760, 720], and over the small magnitudes by exponent.
        double v;
        if (i % 2 == 0) {
            // The shift leaves 53 random bits and the factor scales them to [0, 1), so 0.5 becomes
            // -760 + 740 = -20. The interval reaches past both ends, into overflow and underflow
            // to zero.
            v = -760 + 1480 * (static_cast<double>(gen() >> 11) * 0x1p-53);
        } else {
            // Dividing by a random power of two from 2^0 to 2^79 covers tiny arguments, which the
            // uniform draw would hardly ever hit: 0.75 with a shift of 3 gives 0.09375.
            v = std::ldexp(static_cast<double>(gen() >> 11) * 0x1p-53, -static_cast<int>(gen() % 80));
            if (gen() & 1) v = -v;
        }
        mpfr_set_d(x, v, MPFR_RNDN);
        const int inexact = mpfr_exp(y, x, MPFR_RNDN);
        mpfr_subnormalize(y, inexact, MPFR_RNDN);
        const double expected = mpfr_get_d(y, MPFR_RNDN);
        const double got = correct_exp(v);
        // A NaN from `correct_exp` compares unequal to everything, so it also enters here and ends
        // up as not faithful.
        if (got != expected) {
            ++not_correct;
            // Faithful: one of the two doubles around exp(v).
            mpfr_set_d(x, v, MPFR_RNDN);
            // Computed again with rounding down, so that `down` is the largest double not above
            // exp(v) and its successor is the other allowed result. Past the overflow limit that
            // pair is the largest finite double and infinity.
            mpfr_exp(y, x, MPFR_RNDD);
            mpfr_subnormalize(y, -1, MPFR_RNDD);
            const double down = mpfr_get_d(y, MPFR_RNDD);
            if (got != down && got != std::nextafter(down, INFINITY)) {
                ++not_faithful;
                if (not_faithful <= 10) std::printf("  not faithful: exp(%a) = %a, correct_exp %a\n", v, expected, got);
            } else if (not_correct <= 10) {
                std::printf("  faithful, not correctly rounded: exp(%a) = %a, correct_exp %a\n", v, expected, got);
            }
        }
        // `exact` needs a normal result with a finite neighbour above it. exp(-600) is about
        // 2^-866, far above the subnormals, and 709.78 lies just below the overflow limit near
        // 709.7827.
        if (v >= -600 && v <= 709.78) {
            ++normal;
            largest_dd_error = std::max(largest_dd_error, std::fabs(exact(v, exp_double_double(v)).dd_error_ulps));
        }
    }
    mpfr_clear(x);
    mpfr_clear(y);
    std::printf("random doubles: %ld, not correctly rounded: %ld, not faithful: %ld\n", count, not_correct,
                not_faithful);
    std::printf("largest error of exp_double_double over %ld of them: %.3g ulp (2^%.1f ulp)\n", normal,
                largest_dd_error, std::log2(largest_dd_error));
    return not_faithful == 0 ? 0 : 1;
}

// Prints each constant as a sum of doubles: the nearest double first, then what is left of the
// 400-bit value, rounded again.
int constants() {
    mpfr_t t;
    mpfr_init2(t, 400);
    std::printf("2^(j/64), j = 0..63:\n");
    for (int j = 0; j < 64; ++j) {
        mpfr_set_ui(t, static_cast<unsigned>(j), MPFR_RNDN);
        mpfr_div_ui(t, t, 64, MPFR_RNDN);
        mpfr_exp2(t, t, MPFR_RNDN);
        const double hi = mpfr_get_d(t, MPFR_RNDN);
        // `t` now holds only the remainder, so the second number extends the first to roughly
        // twice the precision. For j = 0 the pair is 1 and 0.
        mpfr_sub_d(t, t, hi, MPFR_RNDN);
        std::printf("    {%a, %a},\n", hi, mpfr_get_d(t, MPFR_RNDN));
    }
    mpfr_t hi36;
    // With only 36 significant bits, the leading part times an integer of up to 17 bits is exact
    // in a double, since 36 + 17 = 53.
    mpfr_init2(hi36, 36);
    mpfr_const_log2(t, MPFR_RNDN);
    mpfr_div_ui(t, t, 64, MPFR_RNDN);
    mpfr_set(hi36, t, MPFR_RNDN);
    const double hi = mpfr_get_d(hi36, MPFR_RNDN);
    // Two more doubles follow: `mid` is the rest rounded to 53 bits, and the last number printed
    // is what remains after it.
    mpfr_sub_d(t, t, hi, MPFR_RNDN);
    const double mid = mpfr_get_d(t, MPFR_RNDN);
    mpfr_sub_d(t, t, mid, MPFR_RNDN);
    std::printf("ln2/64: %a %a %a\n", hi, mid, mpfr_get_d(t, MPFR_RNDN));
    mpfr_const_log2(t, MPFR_RNDN);
    mpfr_ui_div(t, 64, t, MPFR_RNDN);
    std::printf("64/ln2: %a\n", mpfr_get_d(t, MPFR_RNDN));
    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_t rest;
    mpfr_init2(rest, 400);
    for (unsigned k = 1; k <= 11; ++k) {
        // `t` runs through the reciprocal factorials, 1, 1/2, 1/6 and so on, each from the one
        // before. The remainder therefore goes to `rest`; subtracting in place would spoil the
        // next step.
        mpfr_div_ui(t, t, k, MPFR_RNDN);
        const double c = mpfr_get_d(t, MPFR_RNDN);
        mpfr_sub_d(rest, t, c, MPFR_RNDN);
        std::printf("1/%u!: %a %a\n", k, c, mpfr_get_d(rest, MPFR_RNDN));
    }
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_div_ui(t, t, 4, MPFR_RNDN);
    std::printf("pi/4: %a\n", mpfr_get_d(t, MPFR_RNDN));
    // `mpfr_clears` takes a variable argument list that ends at a null pointer, and the cast gives
    // that pointer the type it expects.
    mpfr_clears(t, hi36, rest, static_cast<mpfr_ptr>(nullptr));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // `hardware_concurrency` may return 0 when the number is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string table;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) {
            // `atoi` gives 0 for text that isn't a number, which the lower bound turns into one
            // thread.
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--table" && i + 1 < argc) {
            table = argv[++i];
        } else if (a == "--random" && i + 1 < argc) {
            // This mode and `--constants` run as soon as they are reached, so options after them
            // are not read and earlier ones have no effect.
            return random_doubles(std::atol(argv[++i]));
        } else if (a == "--constants") {
            return constants();
        } else {
            // An option that lacks its value also ends here. Status 2 tells a usage error from a
            // failed check, which returns 1.
            std::fprintf(stderr, "usage: exp_sweep [--threads N] [--table FILE] | --random N | --constants\n");
            return 2;
        }
    }
    return sweep(threads, table);
}
