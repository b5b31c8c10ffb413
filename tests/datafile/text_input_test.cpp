// SPDX-License-Identifier: Apache-2.0
#include "datafile/text_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// A number read as the data readers do: the inline common case first, the
// whole syntax when it declines.
void read_number(text_input& in, number_token& token) {
    int value;
    // On a refusal the sign and digits must still be in the input, because read_number_token reads
    // the number from there: 32768 has to arrive whole to be kept as text.
    if (read_plain_number(in, value)) {
        // The fast path yields only a value, so the token is filled in here. Its text is not
        // touched and may be left from an earlier number; it counts only when in_range is false.
        token.kind = number_token::number;
        token.in_range = true;
        token.value = static_cast<std::int16_t>(value);
        return;
    }
    read_number_token(in, token);
}

std::string read_everything(text_input& in) {
    std::string text;
    // c is an int so that end_of_file stays distinct from the bytes. peek_char does not advance,
    // so each step needs skip_char.
    for (int c; (c = peek_char(in)) != end_of_file; skip_char(in)) text.push_back(static_cast<char>(c));
    return text;
}

TEST(TextInput, DropsCarriageReturnsAndStopsAtCtrlZ) {
    // The literal is split because a hex escape takes all hex digits that follow: the "a" and "f"
    // of "after" would join \x1A. The CR between b and c goes although no LF follows it.
    text_input in = memory_input("a\r\nb\rc\r\n\x1A" "after");
    EXPECT_EQ(read_everything(in), "a\nbc\n");
    EXPECT_TRUE(in.at_end);
    EXPECT_EQ(peek_char(in), end_of_file) << "the end stays reached";
}

TEST(TextInput, EndIsReachedOnlyByAskingBeyondTheLastCharacter) {
    std::string line;
    text_input in = memory_input("TITLE x\nlast");
    EXPECT_TRUE(read_line_with_prefix(in, "TITLE", line));
    EXPECT_EQ(line, "TITLE X\n");
    EXPECT_FALSE(in.at_end) << "a line end stops the read before the end";
    // "last" fails the prefix test but is still read to its end, and having no line end it runs
    // into the end of the input.
    EXPECT_FALSE(read_line_with_prefix(in, "TITLE", line));
    EXPECT_TRUE(in.at_end) << "a last line without line end reaches the end";
}

TEST(TextInput, LinesAreTestedAtTheirStartAndKeptWhole) {
    const std::string long_tail(300, 'x');
    text_input in = memory_input("Title\n title\ntitles: " + long_tail + "\nTIT\n");
    std::string line;
    EXPECT_TRUE(read_line_with_prefix(in, "TITLE", line));
    EXPECT_EQ(line, "TITLE\n");
    // A refused line is consumed as well, which is why the next call gets the third line.
    EXPECT_FALSE(read_line_with_prefix(in, "TITLE", line)) << "a blank before TITLE";
    EXPECT_TRUE(read_line_with_prefix(in, "TITLE", line));
    EXPECT_EQ(line, "TITLES: " + std::string(300, 'X') + "\n");
    EXPECT_FALSE(read_line_with_prefix(in, "TITLE", line)) << "too short";
    EXPECT_FALSE(in.at_end);
}

TEST(TextInput, ReadsWordsWhole) {
    text_input in = memory_input(" \t\n\v\fCATEGORIES:" + std::string(200, 'z') + " 3");
    std::string word;
    EXPECT_TRUE(read_word(in, word));
    EXPECT_EQ(word, "CATEGORIES:" + std::string(200, 'z'));
    EXPECT_TRUE(read_word(in, word));
    EXPECT_EQ(word, "3");
    EXPECT_FALSE(read_word(in, word));
}

struct number_case {
    const char* text;
    number_token::kind_t kind;
    bool in_range;
    int value;
    // Leading zeros are not kept: 000000000000123456789 gives "123456789". Rows that do not use
    // the field hold "".
    const char* exact;  // the text kept for a number out of range
    int next;           // the character left for the next read
};

TEST(TextInput, NumberTokens) {
    // What a failed read consumes matters to the next one: "a3" leaves the a, while "- 3" loses
    // its sign and leaves the blank. A sign with nothing after it counts as missing, not as
    // not_a_number.
    const number_case cases[] = {
        {"  42 ", number_token::number, true, 42, "", ' '},
        {"+0012x", number_token::number, true, 12, "", 'x'},
        {"-0", number_token::number, true, 0, "", end_of_file},
        {"-1", number_token::number, true, -1, "", end_of_file},
        {"32767", number_token::number, true, 32767, "", end_of_file},
        {"-32768", number_token::number, true, -32768, "", end_of_file},
        {"32768", number_token::number, false, 0, "32768", end_of_file},
        {"-32769", number_token::number, false, 0, "-32769", end_of_file},
        {"99999", number_token::number, false, 0, "99999", end_of_file},
        {"000000000000123456789 ", number_token::number, false, 0, "123456789", ' '},
        {"-40000", number_token::number, false, 0, "-40000", end_of_file},
        {"70000", number_token::number, false, 0, "70000", end_of_file},
        {"3a", number_token::number, true, 3, "", 'a'},
        {"a3", number_token::not_a_number, false, 0, "", 'a'},
        {"- 3", number_token::not_a_number, false, 0, "", ' '},
        {"+-3", number_token::not_a_number, false, 0, "", '-'},
        {"   ", number_token::missing, false, 0, "", end_of_file},
        {"\n-", number_token::missing, false, 0, "", end_of_file},
        {"", number_token::missing, false, 0, "", end_of_file},
    };
    for (const auto& c : cases) {
        text_input in = memory_input(c.text);
        number_token token;
        read_number(in, token);
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.in_range, c.in_range) << c.text;
        if (c.in_range) {
            EXPECT_EQ(token.value, c.value) << c.text;
        }
        if (!c.in_range && c.kind == number_token::number) {
            EXPECT_EQ(token.text, c.exact) << c.text;
        }
        EXPECT_EQ(peek_char(in), c.next) << c.text;
    }
}

TEST(TextInput, ReadsAFileInPiecesAcrossBufferEnds) {
    // A writable array, since mkstemp replaces the Xs in place and the name is needed again to
    // open and unlink the file.
    char name[] = "/tmp/agreon-input-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // A first line longer than one buffer, CR LF line ends, then numbers.
    std::string content = "TITLE " + std::string(200000, 'a') + "\r\n";
    // The values pass 32767 on purpose, so both the in-range and the kept-as-text results occur
    // within one long read.
    for (int i = 0; i < 40000; ++i) content += std::to_string(i) + "\r\n";
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    text_input in;
    ASSERT_TRUE(open_input(in, name));
    std::string line;
    EXPECT_TRUE(read_line_with_prefix(in, "TITLE", line));
    EXPECT_EQ(line, "TITLE " + std::string(200000, 'A') + "\n");
    number_token token;
    long sum = 0;
    int beyond = 0;
    for (int i = 0; i < 40000; ++i) {
        read_number(in, token);
        ASSERT_EQ(token.kind, number_token::number);
        if (token.in_range) {
            sum += token.value;
        } else {
            ++beyond;
            // i is the number expected at this place, so a digit lost or doubled where one buffer
            // ends and the next begins shows up here.
            ASSERT_EQ(token.text, std::to_string(i));
        }
    }
    // 0 to 32767 add up to 536854528; the remaining 7232 numbers, from 32768 to 39999, are counted
    // in beyond.
    EXPECT_EQ(sum, 32767L * 32768 / 2);
    EXPECT_EQ(beyond, 40000 - 32768);
    // Only the last line end is left by now, and it must not pass for another number.
    read_number(in, token);
    EXPECT_EQ(token.kind, number_token::missing);
    close_input(in);
    ::unlink(name);
}

}  // namespace
