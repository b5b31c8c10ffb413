// SPDX-License-Identifier: Apache-2.0
// The subjects of a table: those without a rating, named or counted, and
// the identifiers met, so that an identifier given twice is found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/imported_ratings.h"
#include "base/hash_table.h"
#include "base/string_hash.h"

namespace table_import {

// Enters a subject without a rating, of identifier `id` (empty without
// one) on `line`: named, or counted past the first max_named_left_out.
inline void add_left_out(imported_ratings& r, std::string_view id, std::int64_t line) {
    if (r.left_out.size() < max_named_left_out) {
        r.left_out.push_back({std::string(id), line});
    } else {
        ++r.left_out_unnamed;
    }
}

// The subjects' identifiers met, each as a 128-bit hash (two 64-bit hashes
// of the FNV-1a kind with different bases and steps: two identifiers share
// one by chance about once in 2^128) with the line it stands on, in a hash
// table (base/hash_table.h) that grows at half full.
struct id_lines {
    struct entry {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::int64_t line = 0;  // 0: free
    };
    std::vector<entry> slots = std::vector<entry>(1024);
    std::size_t used = 0;
};

constexpr bool slot_is_free(const id_lines::entry& e) { return e.line == 0; }

// Enters `id`, met on `line`; the line it was met on before, or 0.
[[gnu::always_inline]] inline std::int64_t enter_id(id_lines& ids, std::string_view id, std::int64_t line) {
    std::uint64_t low = fnv1a_basis;
    std::uint64_t high = 0x6c62272e07bb0142ull;
    for (unsigned char c : id) {
        low = fnv1a_step(low, c);
        high = (high ^ c) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
    }
    if (2 * (ids.used + 1) > ids.slots.size()) grow_table(ids.slots, [](const id_lines::entry& e) { return e.low; });
    id_lines::entry& e =
        probe(ids.slots, low, [low, high](const id_lines::entry& s) { return s.low == low && s.high == high; });
    if (!slot_is_free(e)) return e.line;
    e = {low, high, line};
    ++ids.used;
    return 0;
}

}  // namespace table_import
