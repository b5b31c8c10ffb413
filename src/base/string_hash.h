// SPDX-License-Identifier: Apache-2.0
// The program's one hash of texts and rows: FNV-1a, 64 bits. A text is
// taken a byte at a time; a row of numbers may be taken a word at a time
// through fnv1a_step.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::uint64_t fnv1a_basis = 14695981039346656037u;
inline constexpr std::uint64_t fnv1a_prime = 1099511628211u;

// `hash` with `value` taken in.
constexpr std::uint64_t fnv1a_step(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * fnv1a_prime; }

// The hash of the bytes of `text`.
constexpr std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = fnv1a_basis;
    for (const unsigned char c : text) hash = fnv1a_step(hash, c);
    return hash;
}
