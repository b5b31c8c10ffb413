// SPDX-License-Identifier: Apache-2.0
#include "stats/random_generator.h"

xoshiro256ss replicate_stream(std::uint64_t seed, std::uint64_t b) {
    const std::uint64_t k = splitmix64{seed}.next();
    return xoshiro256ss(splitmix64_mix(k ^ b));
}

std::uint64_t below(xoshiro256ss& g, std::uint64_t n) {
    using u128 = unsigned __int128;
    u128 m = static_cast<u128>(g.next()) * n;
    auto low = static_cast<std::uint64_t>(m);
    if (low < n) {
        // 2^64 mod n: the products whose low word is below it are the
        // surplus that would favour the first results.
        const std::uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            m = static_cast<u128>(g.next()) * n;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}
