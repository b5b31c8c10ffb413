// SPDX-License-Identifier: Apache-2.0
// A map from texts to numbers, which the labels and a long table's
// raters and subjects are found in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace table_reading {

// A map from texts to numbers: open addressing over a power-of-two table.
struct text_index {
    struct slot {
        std::string_view text;
        std::int32_t value = 0;
        bool used = false;
    };
    std::vector<slot> slots = std::vector<slot>(64);
    std::size_t count = 0;
};

inline std::size_t text_hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037u;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

inline text_index::slot& find_slot(text_index& index, std::string_view text) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t i = text_hash(text) & mask;; i = (i + 1) & mask) {
        text_index::slot& s = index.slots[i];
        if (!s.used || s.text == text) return s;
    }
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
        std::vector<text_index::slot> old(index.slots.size() * 2);
        old.swap(index.slots);
        for (const text_index::slot& o : old) {
            if (o.used) find_slot(index, o.text) = o;
        }
        s = &find_slot(index, text);
    }
    *s = {text, value, true};
    ++index.count;
    return value;
}

}  // namespace table_reading
