// SPDX-License-Identifier: Apache-2.0
#include "run/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleSafe, ControlBytesShownAsHex) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain text, 'quoted' \\ kept", "plain text, 'quoted' \\ kept"},
        {"\x1b]0;PWNED\x07", "\\x1B]0;PWNED\\x07"},          // sets a terminal's title
        {"\x1b[2J", "\\x1B[2J"},                               // clears the screen
        {"a\tb\rc\nd", "a\\x09b\\x0Dc\\x0Ad"},
        {"del\x7f", "del\\x7F"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},  // UTF-8 letters kept
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                   // U+009B, a C1 control in UTF-8
        {"\xc2\x80 \xc2\x9f \xc2\xa0", "\\xC2\\x80 \\xC2\\x9F \xc2\xa0"},  // U+00A0 is no control
        {"latin-1 \xe9 \x9b", "latin-1 \xe9 \\x9B"},           // not UTF-8: the bytes 80 to 9F
        {"\x80\x9f\xa0\xff", "\\x80\\x9F\xa0\xff"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(console_safe(c.text), c.shown) << c.text;
}

TEST(Utf8, ValidTextOnly) {
    EXPECT_TRUE(is_valid_utf8("plain \xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xe9"));            // Latin-1
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));        // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));    // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xe2\x82"));        // cut short
}

}  // namespace
