// SPDX-License-Identifier: Apache-2.0
// The arguments that the normal tail gives to exp, x = f * f for the
// non-negative 32-bit floats f with f * f <= 55.5, and a fixed-seed sample of
// them that is the same on every platform.
#pragma once

#include <bit>
#include <cstdint>
#include <random>

// One past the bit pattern of the largest float f with f * f <= 55.5; every
// pattern below it is a non-negative float whose square is an argument.
constexpr std::uint32_t float_square_bits_end() {
    auto square = [](std::uint32_t bits) {
        const double f = static_cast<double>(std::bit_cast<float>(bits));
        return f * f;
    };
    std::uint32_t bits = std::bit_cast<std::uint32_t>(7.449f);
    while (square(bits) <= 55.5) ++bits;
    return bits;
}
constexpr std::uint32_t exp_sample_bits_end = float_square_bits_end();

// Float squares with bit patterns drawn uniformly (std::mt19937_64 is the
// same everywhere; the modulo's bias is below 2^-32).
class exp_sample {
public:
    double next() {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(gen_() % exp_sample_bits_end));
        return static_cast<double>(f) * static_cast<double>(f);
    }

private:
    std::mt19937_64 gen_{0x45787053616d706cull};
};
