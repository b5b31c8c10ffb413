// SPDX-License-Identifier: Apache-2.0
// The program's one hash table: open addressing with linear probing over a
// power-of-two number of slots. A table is a vector of slots of the user's
// type, of which `slot_is_free(slot)` (found by argument-dependent lookup)
// tells the free ones; what a slot holds, how a key is compared and when
// the table grows are the user's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A slot that holds the index + 1 of an entry kept elsewhere, 0 when free.
struct entry_slot {
    std::uint32_t entry = 0;
};
constexpr bool slot_is_free(entry_slot slot) { return slot.entry == 0; }

// The place of the first slot from `hash` on that is free or that `matches`
// accepts (a used slot is given to it), in the `mask` + 1 slots from
// `slots` on: for a loop that keeps the table's mask at hand.
template <class Slot, class Matches>
[[gnu::always_inline]] inline std::size_t probe_place(const Slot* slots, std::size_t mask, std::size_t hash,
                                                      Matches&& matches) {
    std::size_t at = hash & mask;
    while (!slot_is_free(slots[at]) && !matches(slots[at])) at = (at + 1) & mask;
    return at;
}

// The same in a whole table.
template <class Slot, class Matches>
[[gnu::always_inline]] inline std::size_t probe_place(const std::vector<Slot>& slots, std::size_t hash,
                                                      Matches&& matches) {
    return probe_place(slots.data(), slots.size() - 1, hash, std::forward<Matches>(matches));
}

// The same slot itself.
template <class Slot, class Matches>
[[gnu::always_inline]] inline Slot& probe(std::vector<Slot>& slots, std::size_t hash, Matches&& matches) {
    return slots[probe_place(slots, hash, std::forward<Matches>(matches))];
}

// Puts `slot` (used) in the first free slot from `hash` on, of the `mask`
// + 1 slots from `slots` on.
template <class Slot>
[[gnu::always_inline]] inline void place_slot(Slot* slots, std::size_t mask, std::size_t hash, const Slot& slot) {
    std::size_t at = hash & mask;
    while (!slot_is_free(slots[at])) at = (at + 1) & mask;
    slots[at] = slot;
}

// The same in a whole table.
template <class Slot>
void place_slot(std::vector<Slot>& slots, std::size_t hash, const Slot& slot) {
    place_slot(slots.data(), slots.size() - 1, hash, slot);
}

// Twice the slots, every used one placed again by `hash_of(slot)`.
template <class Slot, class HashOf>
void grow_table(std::vector<Slot>& slots, HashOf&& hash_of) {
    std::vector<Slot> larger(2 * slots.size());
    const std::size_t mask = larger.size() - 1;
    for (const Slot& slot : slots) {
        if (!slot_is_free(slot)) place_slot(larger.data(), mask, hash_of(slot), slot);
    }
    slots = std::move(larger);
}

// The same for a table of entry slots whose entries 0 to `entries` - 1 are
// kept in order elsewhere: each placed again, in that order, by
// `hash_of(index)`, which reads the entries in turn rather than the slots.
template <class HashOf>
[[gnu::always_inline]] inline void grow_entry_table(std::vector<entry_slot>& slots, std::size_t entries, HashOf&& hash_of) {
    std::vector<entry_slot> larger(2 * slots.size());
    const std::size_t mask = larger.size() - 1;
    for (std::size_t r = 0; r < entries; ++r) {
        place_slot(larger.data(), mask, hash_of(r), entry_slot{static_cast<std::uint32_t>(r + 1)});
    }
    slots = std::move(larger);
}
