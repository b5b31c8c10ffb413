// SPDX-License-Identifier: Apache-2.0
#include "base/text_case.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Runs upcase_line in place on a copy of each text and compares byte for byte: a to z change,
// while neighbours like ` and {, bytes from 0x80 and an embedded zero stay.
TEST(UpcaseLine, OnlyLettersAToZChange) {
    const struct {
        std::string text;
        std::string upper;
    } cases[] = {
        {"title: Mixed case 42", "TITLE: MIXED CASE 42"},
        {"", ""},
        {"azAZ@[`{09 \t\n", "AZAZ@[`{09 \t\n"},
        {"caf\xe9 \x80\xff\xe0z", "CAF\xe9 \x80\xff\xe0Z"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (auto c : cases) {
        std::string text = c.text;
        upcase_line(text);
        EXPECT_EQ(text, c.upper);
    }
}

}  // namespace
