// SPDX-License-Identifier: Apache-2.0
// A map from texts to numbers, which the labels and a long table's
// raters and subjects are found in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/hash_table.h"
#include "base/string_hash.h"

namespace table_import {

// A map from texts to numbers: a hash table (base/hash_table.h) of texts
// that it does not own, grown at half full.
struct text_index {
    struct slot {
        std::string_view text;
        std::int32_t value = 0;
        bool used = false;
    };
    std::vector<slot> slots = std::vector<slot>(64);
    std::size_t count = 0;
};

constexpr bool slot_is_free(const text_index::slot& s) { return !s.used; }

inline std::size_t text_hash(std::string_view text) {
    const std::uint64_t h = fnv1a(text);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

inline text_index::slot& find_slot(text_index& index, std::string_view text) {
    return probe(index.slots, text_hash(text), [text](const text_index::slot& s) { return s.text == text; });
}

// The number of `text`, or nullptr when it has none.
inline const std::int32_t* find_text(text_index& index, std::string_view text) {
    const text_index::slot& s = find_slot(index, text);
    return s.used ? &s.value : nullptr;
}

// Enters `text` with `value` unless it is there; gives its number.
inline std::int32_t add_text(text_index& index, std::string_view text, std::int32_t value) {
    text_index::slot* s = &find_slot(index, text);
    if (s->used) return s->value;
    if (2 * (index.count + 1) > index.slots.size()) {
        grow_table(index.slots, [](const text_index::slot& o) { return text_hash(o.text); });
        s = &find_slot(index, text);
    }
    *s = {text, value, true};
    ++index.count;
    return value;
}

}  // namespace table_import
