// SPDX-License-Identifier: Apache-2.0
#include "base/words.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A count takes the plural for every number but 1: "0 raters" as well.
TEST(Words, CountedTakesThePluralUnlessOne) {
    const struct {
        std::int64_t n;
        std::string text;
        std::string irregular;
    } cases[] = {
        {0, "0 missing cells", "0 categories"},
        {1, "1 missing cell", "1 category"},
        {2, "2 missing cells", "2 categories"},
        {-1, "-1 missing cells", "-1 categories"},
        {1000000000000, "1000000000000 missing cells", "1000000000000 categories"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counted(c.n, "missing cell"), c.text);
        EXPECT_EQ(counted(c.n, "category", "categories"), c.irregular);
    }
}

TEST(Words, QuotedKeepsTheTextAsItIs) {
    EXPECT_EQ(quoted("ratings.csv"), "'ratings.csv'");
    EXPECT_EQ(quoted(""), "''");
    EXPECT_EQ(quoted("it's"), "'it's'");
}

// Every byte below 0x20 and 0x7F becomes a blank; bytes from 0x80 (the
// C1 range and UTF-8 sequences) stay.
TEST(Words, WithoutControlsBlanksEveryControlByte) {
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
    every_control += '\x7F';
    EXPECT_EQ(without_controls(every_control), std::string(33, ' '));
    EXPECT_EQ(without_controls("a\r\nb\tc\x1A"), "a  b c ");
    EXPECT_EQ(without_controls(" ~caf\xC3\xA9 \x80\x9F\xFF"), " ~caf\xC3\xA9 \x80\x9F\xFF");
    EXPECT_EQ(without_controls(""), "");
}

}  // namespace
