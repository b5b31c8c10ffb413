// SPDX-License-Identifier: Apache-2.0
// The subjects of a table: those without a rating, named or counted, and
// the identifiers met, so that an identifier given twice is found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/imported_ratings.h"

namespace table_reading {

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
// one by chance about once in 2^128) with the line it stands on, in a table
// of open addressing that grows at half full.
struct id_lines {
    struct entry {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::int64_t line = 0;  // 0: free
    };
    std::vector<entry> slots = std::vector<entry>(1024);
    std::size_t used = 0;
};

// Enters `id`, met on `line`; the line it was met on before, or 0.
[[gnu::always_inline]] inline std::int64_t enter_id(id_lines& ids, std::string_view id, std::int64_t line) {
    std::uint64_t low = 14695981039346656037ull;
    std::uint64_t high = 0x6c62272e07bb0142ull;
    for (unsigned char c : id) {
        low = (low ^ c) * 1099511628211ull;
        high = (high ^ c) * 0x100000001b3ull + 0x9E3779B97F4A7C15ull;
    }
    if (2 * (ids.used + 1) > ids.slots.size()) {
        std::vector<id_lines::entry> old(ids.slots.size() * 2);
        old.swap(ids.slots);
        for (const id_lines::entry& e : old) {
            if (e.line == 0) continue;
            std::size_t at = e.low & (ids.slots.size() - 1);
            while (ids.slots[at].line != 0) at = (at + 1) & (ids.slots.size() - 1);
            ids.slots[at] = e;
        }
    }
    std::size_t at = low & (ids.slots.size() - 1);
    for (;; at = (at + 1) & (ids.slots.size() - 1)) {
        id_lines::entry& e = ids.slots[at];
        if (e.line == 0) {
            e = {low, high, line};
            ++ids.used;
            return 0;
        }
        if (e.low == low && e.high == high) return e.line;
    }
}

}  // namespace table_reading
