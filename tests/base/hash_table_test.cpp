// SPDX-License-Identifier: Apache-2.0
#include "base/hash_table.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct key_slot {
    int key = 0;  // 0: free
};
constexpr bool slot_is_free(const key_slot& s) { return s.key == 0; }

// Enters `key` of hash `hash` (growing at half full); false when it was there.
bool enter(std::vector<key_slot>& slots, std::size_t& used, int key, std::size_t hash,
           std::size_t (*hash_of)(int)) {
    if (2 * (used + 1) > slots.size()) grow_table(slots, [hash_of](const key_slot& s) { return hash_of(s.key); });
    key_slot& s = probe(slots, hash, [key](const key_slot& t) { return t.key == key; });
    if (!slot_is_free(s)) return false;
    s.key = key;
    ++used;
    return true;
}

bool contains(const std::vector<key_slot>& slots, int key, std::size_t hash) {
    return !slot_is_free(slots[probe_place(slots, hash, [key](const key_slot& t) { return t.key == key; })]);
}

// Keys that all share one hash, placed past the table's end and grown
// three times: each is entered once and found after the growth, and a key
// never entered is not found.
TEST(HashTable, CollidingKeysThroughGrowth) {
    const auto same_hash = [](int) { return std::size_t{7}; };
    std::vector<key_slot> slots(8);
    std::size_t used = 0;
    for (int key = 1; key <= 40; ++key) EXPECT_TRUE(enter(slots, used, key, 7, same_hash)) << key;
    EXPECT_EQ(slots.size(), 128u);
    for (int key = 1; key <= 40; ++key) {
        EXPECT_TRUE(contains(slots, key, 7)) << key;
        EXPECT_FALSE(enter(slots, used, key, 7, same_hash)) << key;
    }
    EXPECT_FALSE(contains(slots, 41, 7));
    EXPECT_EQ(used, 40u);
}

// Keys placed by their own hashes, the high bits beyond the table's size
// ignored: growth puts each where its hash now leads.
TEST(HashTable, KeysByTheirHashes) {
    const auto hash_of = [](int key) { return static_cast<std::size_t>(key) * 0x9E3779B97F4A7C15u; };
    std::vector<key_slot> slots(4);
    std::size_t used = 0;
    for (int key = 1; key <= 1000; ++key) EXPECT_TRUE(enter(slots, used, key, hash_of(key), hash_of));
    for (int key = 1; key <= 1000; ++key) EXPECT_TRUE(contains(slots, key, hash_of(key))) << key;
    for (int key = 1001; key <= 1100; ++key) EXPECT_FALSE(contains(slots, key, hash_of(key))) << key;
}

// An entry slot is free at 0 and holds its entry's index + 1.
TEST(HashTable, EntrySlots) {
    std::vector<entry_slot> slots(4);
    place_slot(slots, 3, entry_slot{1});
    place_slot(slots, 3, entry_slot{2});  // past the end: the first slot
    EXPECT_EQ(slots[3].entry, 1u);
    EXPECT_EQ(slots[0].entry, 2u);
    EXPECT_TRUE(slot_is_free(slots[1]));
}

// Entries kept in order beside the table, the table grown from them: each
// entry is found again at its own index.
TEST(HashTable, EntriesGrownInOrder) {
    const std::vector<int> keys = {5, 13, 21, 29, 3, 11};  // 5 to 29 share their low 3 bits
    std::vector<entry_slot> slots(8);
    for (std::size_t r = 0; r < keys.size(); ++r) {
        place_slot(slots, static_cast<std::size_t>(keys[r]), entry_slot{static_cast<std::uint32_t>(r + 1)});
    }
    grow_entry_table(slots, keys.size(), [&keys](std::size_t r) { return static_cast<std::size_t>(keys[r]); });
    ASSERT_EQ(slots.size(), 16u);
    for (std::size_t r = 0; r < keys.size(); ++r) {
        const int key = keys[r];
        const entry_slot& s = probe(slots, static_cast<std::size_t>(key), [&](entry_slot t) { return keys[t.entry - 1] == key; });
        ASSERT_FALSE(slot_is_free(s)) << key;
        EXPECT_EQ(s.entry, r + 1) << key;
    }
    EXPECT_TRUE(slot_is_free(probe(slots, 7, [&](entry_slot t) { return keys[t.entry - 1] == 7; })));
}

}  // namespace
