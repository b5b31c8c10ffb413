// SPDX-License-Identifier: Apache-2.0
#include "base/string_hash.h"

#include <gtest/gtest.h>

namespace {

// The published FNV-1a 64-bit values of the FNV test suite.
TEST(StringHash, PublishedValues) {
    const struct {
        const char* text;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325u},
        {"a", 0xaf63dc4c8601ec8cu},
        {"b", 0xaf63df4c8601f1a5u},
        {"foobar", 0x85944171f73967e8u},
    };
    for (const auto& c : cases) EXPECT_EQ(fnv1a(c.text), c.hash) << '"' << c.text << '"';
}

// A step takes a whole word in as one byte of the same value.
TEST(StringHash, StepOfAWord) {
    EXPECT_EQ(fnv1a_step(fnv1a_basis, 'a'), fnv1a("a"));
}

}  // namespace
