// SPDX-License-Identifier: Apache-2.0
// The random numbers of the subject bootstrap: the generator, the stream of
// each replicate and uniform integers in a range, with integers only, so
// that the same seed gives the same numbers, bit for bit, on every platform
// and with every compiler. What follows describes each step exactly enough
// for another program to repeat them (tests/tools/resampling_reference.py).
//
// All arithmetic is on unsigned 64-bit words, modulo 2^64; x >> k and
// x << k are logical shifts, rotl(x, k) = (x << k) | (x >> (64 - k)).
//
// SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014; the constants of Vigna's splitmix64.c): a
// state word z0 (the seed) and, for each output, z += 0x9E3779B97F4A7C15,
// then the output is mix(z), where
//     mix(z): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//             z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
//             return z ^ (z >> 31).
// From seed 0 its outputs begin 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4.
//
// xoshiro256** (Blackman and Vigna, "Scrambled linear pseudorandom number
// generators", ACM TOMS 47(4), 2021; xoshiro256starstar.c): four state
// words s0..s3, and for each output
//     result = rotl(s1 * 5, 7) * 9;
//     t = s1 << 17; s2 ^= s0; s3 ^= s1; s1 ^= s2; s0 ^= s3; s2 ^= t;
//     s3 = rotl(s3, 45);
//     return result.
// Seeded from a 64-bit seed, s0, s1, s2 and s3 are the first four outputs
// of SplitMix64 seeded with it, in that order (four outputs of SplitMix64
// are never all 0, since mix is a bijection, so the state is never all 0).
//
// The stream of replicate b (0, 1, 2, ...) of a run with seed `seed`:
//     k = the first output of SplitMix64 seeded with seed, = mix(seed + 0x9E3779B97F4A7C15);
//     the stream is xoshiro256** seeded (as above) with mix(k ^ b).
// It depends on seed and b only, not on the replicates drawn before it, so
// replicates can be drawn in any order or at once. For one seed, different
// b give different seeds of xoshiro256** (mix is a bijection).
//
// A uniform integer in [0, n) (Lemire, "Fast random integer generation in
// an interval", ACM TOMACS 29(1), 2019), without bias:
//     m = x * n as a 128-bit product of the next output x; l = m mod 2^64;
//     if l < n: t = 2^64 mod n (as (0 - n) mod n in 64 bits);
//               while l < t: m = (next output) * n; l = m mod 2^64;
//     return m >> 64.
// It uses one output, and another for each rejection (when n is a power
// of 2, never: t is 0).
//
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint64_t splitmix64_gamma = 0x9E3779B97F4A7C15u;

// SplitMix64's mixing of one word (mix above).
constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

struct splitmix64 {
    std::uint64_t state = 0;  // the seed at first
    std::uint64_t next() {
        state += splitmix64_gamma;
        return splitmix64_mix(state);
    }
};

constexpr std::uint64_t rotate_left(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct xoshiro256ss {
    std::array<std::uint64_t, 4> s{};  // s0..s3, never all 0

    // Seeded through SplitMix64 as above.
    explicit xoshiro256ss(std::uint64_t seed) {
        splitmix64 sm{seed};
        for (std::uint64_t& word : s) word = sm.next();
    }
    // The state itself (not all 0).
    explicit xoshiro256ss(const std::array<std::uint64_t, 4>& state) : s(state) {}

    std::uint64_t next() {
        const std::uint64_t result = rotate_left(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotate_left(s[3], 45);
        return result;
    }
};

// The stream of replicate b of a run with seed `seed`, as above.
xoshiro256ss replicate_stream(std::uint64_t seed, std::uint64_t b);

// A uniform integer in [0, n) from `g`, as above. n is 1 or more; 0 gives
// 0 (after using one output).
std::uint64_t below(xoshiro256ss& g, std::uint64_t n);
