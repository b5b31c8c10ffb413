// SPDX-License-Identifier: Apache-2.0
#include "base/utf8_text.h"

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
        // The bidirectional controls and the line and paragraph separators.
        {"abc\xe2\x80\xaetxt.exe", "abc\\xE2\\x80\\xAEtxt.exe"},    // U+202E turns "exe.txt" around
        {"\xe2\x80\x8e\xe2\x80\x8f", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F"},  // U+200E, U+200F
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"},        // U+202A to U+202D
        {"\xe2\x81\xa6\xe2\x81\xa9", "\\xE2\\x81\\xA6\\xE2\\x81\\xA9"},  // U+2066, U+2069
        {"\xe2\x81\xa7\xe2\x81\xa8", "\\xE2\\x81\\xA7\\xE2\\x81\\xA8"},  // U+2067, U+2068
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\xE2\\x80\\xA8" "b\\xE2\\x80\\xA9"},  // U+2028, U+2029
        {"\xd8\x9c", "\\xD8\\x9C"},                                    // U+061C
        // Their neighbours are kept: U+200D, U+2027, U+202F, U+2065, U+206A, U+2030.
        {"\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\xb0",
         "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\xb0"},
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
