#!/usr/bin/env python3
"""The draws of the subject bootstrap (src/stats/resampling.h, src/stats/random_generator.h) computed a
second time from the published descriptions of the algorithms, for the
expected figures of tests/stats/resampling_test.cpp. Standard library only.

Run: python3 tests/tools/resampling_reference.py
  (exit status 0 when the published reference outputs are met; then prints
  the figures of the test's tables, in C++ initializer syntax)

Algorithms, each written from its published description:
  SplitMix64 (Steele, Lea and Flood 2014; Vigna's splitmix64.c): the state
    grows by 0x9E3779B97F4A7C15 and each output is the state so grown, mixed
    (z ^ z>>30) * 0xBF58476D1CE4E5B9, (z ^ z>>27) * 0x94D049BB133111EB, z ^ z>>31.
  xoshiro256** (Blackman and Vigna 2018; xoshiro256starstar.c): output
    rotl(s1 * 5, 7) * 9, then t = s1 << 17, s2 ^= s0, s3 ^= s1, s1 ^= s2,
    s0 ^= s3, s2 ^= t, s3 = rotl(s3, 45). Seeded from a 64-bit seed by four
    outputs of SplitMix64 seeded with it, s0 first.
  The stream of replicate b: xoshiro256** seeded with mix(k ^ b), where k is
    the first output of SplitMix64 seeded with the run's seed and mix is
    SplitMix64's mixing of one word.
  A uniform integer in [0, n), n >= 1 (Lemire 2019, "Fast random integer
    generation in an interval", ACM TOMACS 29(1)): m = x * n as 128 bits,
    l = m mod 2^64; when l < n, t = 2^64 mod n and the draw is repeated while
    l < t; the result is m >> 64.
  A resampling of rows with multiplicities: N = sum of times; N draws in
    [0, N), each mapped to the first row whose cumulative multiplicity
    exceeds it; the result counts the draws of each row.

Published reference outputs checked first:
  SplitMix64 from seed 0: 0xE220A8397B1DCDAF 0x6E789E6AA1B965F4
    0x06C45D188009454F 0xF88BB8A8724C81EC 0x1B39896A51A8749B (the outputs of
    Vigna's splitmix64.c that many ports pin).
  SplitMix64 from seed 1477776061723855037 and xoshiro256** from the state
    {1, 2, 3, 4}: the test `reference` of the Rust crate rand_xoshiro, values
    "produced with the reference implementation".
"""

import bisect
import sys

MASK = (1 << 64) - 1
GAMMA = 0x9E3779B97F4A7C15


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + GAMMA) & MASK
        return mix(self.state)


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


class Xoshiro256ss:
    def __init__(self, state):
        self.s = list(state)
        self.words = 0  # outputs given so far

    @classmethod
    def seeded(cls, seed):
        sm = SplitMix64(seed)
        return cls([sm.next() for _ in range(4)])

    def next(self):
        s = self.s
        result = (rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        self.words += 1
        return result


def replicate_stream(seed, b):
    k = SplitMix64(seed).next()
    return Xoshiro256ss.seeded(mix(k ^ b))


def below(g, n):
    assert 1 <= n <= MASK
    m = g.next() * n
    low = m & MASK
    if low < n:
        t = (1 << 64) % n
        while low < t:
            m = g.next() * n
            low = m & MASK
    return m >> 64


def resample_times(g, times):
    ends = []
    total = 0
    for t in times:
        total += t
        ends.append(total)
    counts = [0] * len(times)
    for _ in range(total):
        counts[bisect.bisect_right(ends, below(g, total))] += 1
    return counts


def check_published():
    failures = []
    sm = SplitMix64(0)
    got = [sm.next() for _ in range(5)]
    want = [0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F, 0xF88BB8A8724C81EC, 0x1B39896A51A8749B]
    if got != want:
        failures.append(("SplitMix64 seed 0", got, want))
    sm = SplitMix64(1477776061723855037)
    got = [sm.next() for _ in range(5)]
    want = [1985237415132408290, 2979275885539914483, 13511426838097143398, 8488337342461049707,
            15141737807933549159]
    if got != want:
        failures.append(("SplitMix64 seed 1477776061723855037", got, want))
    x = Xoshiro256ss([1, 2, 3, 4])
    got = [x.next() for _ in range(10)]
    want = [11520, 0, 1509978240, 1215971899390074240, 1216172134540287360, 607988272756665600,
            16172922978634559625, 8476171486693032832, 10595114339597558777, 2904607092377533576]
    if got != want:
        failures.append(("xoshiro256** state {1, 2, 3, 4}", got, want))
    for name, got, want in failures:
        print(f"FAIL {name}: got {got}, want {want}", file=sys.stderr)
    return not failures


def hexes(values):
    return ", ".join(f"0x{v:016X}" for v in values)


def main():
    if not check_published():
        return 1
    print("// The first outputs of xoshiro256** seeded with a seed.")
    for seed in (0, 1, 12345):
        g = Xoshiro256ss.seeded(seed)
        print(f"{{{seed}u, {{{hexes(g.next() for _ in range(6))}}}}},")

    print("// The first outputs of the stream of replicate b.")
    for seed, b in ((1, 0), (1, 1), (1, 2), (12345, 0), (12345, 1 << 40), (0, MASK)):
        g = replicate_stream(seed, b)
        print(f"{{0x{seed:X}u, 0x{b:X}u, {{{hexes(g.next() for _ in range(4))}}}}},")

    print("// below: six draws from the stream of (seed, b), then the next raw output.")
    cases = ((1, 3, 1), (2, 3, 3), (3, 4, 10), (4, 5, (1 << 32) + 1), (5, 6, 1 << 63),
             (6, 7, (1 << 63) + 1), (7, 8, 3 << 62), (8, 9, MASK))
    for seed, b, n in cases:
        g = replicate_stream(seed, b)
        draws = [below(g, n) for _ in range(6)]
        rejected = g.words - 6
        then = g.next()
        print(f"{{{seed}u, {b}u, 0x{n:X}u, {{{', '.join(f'0x{d:X}u' for d in draws)}}}, "
              f"0x{then:016X}u}},  // {rejected} rejected")

    print("// resample_times: the new multiplicities, then the next raw output.")
    tables = ((1, 0, (2, 1, 3)), (1, 1, (2, 1, 3)), (1, 2, (2, 1, 3)),
              (12345, 7, (0, 4, 0, 1)), (99, 3, (5, 0, 7, 1, 12, 1, 1, 3)), (4, 4, (0, 0)))
    for seed, b, times in tables:
        g = replicate_stream(seed, b)
        counts = resample_times(g, list(times))
        then = g.next()
        print(f"{{{seed}u, {b}u, {{{', '.join(map(str, times))}}}, {{{', '.join(map(str, counts))}}}, "
              f"0x{then:016X}u}},")
    return 0


if __name__ == "__main__":
    sys.exit(main())
