// SPDX-License-Identifier: Apache-2.0
#include "base/windows_names.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Gives paths to windows_name_fault_of and compares the fault and the refused character it returns
// with a table. The rows run from names a file may have, through paths with a device name in some
// component, to paths with a refused character. The last rows mix the two faults or put a prefix
// before the refused character.
TEST(WindowsNames, DevicesAndRefusedCharacters) {
    using enum windows_name_fault;
    // A directory name counts as well, with either slash: nul/x.in is a device, but x.nul passes
    // because nul is only its extension. Of several faults the leftmost is expected: nul\a?b gives
    // device, a*b?c gives '*'. A colon passes after a single drive letter, as in c:r.csv, but not
    // in CC:\x.in.
    const struct {
        std::string path;
        windows_name_fault fault;
        // Stays 0 in the none and device rows. The loop compares it there too, so a character
        // reported without a character fault fails the test.
        char character = 0;  // the refused character named
    } cases[] = {
        // Names a file may have.
        {"ratings.in", none},
        {"C:\\data\\r.csv", none},
        {"c:r.csv", none},
        {".\\Ratings.in", none},
        {"..\\x\\..\\y.in", none},
        {"\\\\server\\share\\r.in", none},
        {"\\\\?\\C:\\long\\r.in", none},
        {"dir.v2/x.in", none},
        {"console.in", none},
        {"nully.in", none},
        {"com.in", none},
        {"com0.in", none},
        {"com10.in", none},
        {"lpt.in", none},
        {"auxiliary", none},
        {"my nul.in", none},
        {"x.nul", none},
        {"caf\xC3\xA9.in", none},
        // The device names: any case, any extension, dots and blanks after.
        {"nul", device},
        {"nul.in", device},
        {"NUL.IN", device},
        {"Con", device},
        {"aux.in", device},
        {"prn.txt.bak", device},
        {"com1.in", device},
        {"COM9", device},
        {"lpt1.out", device},
        {"LPT9.json", device},
        {"nul.", device},
        {"con...", device},
        {"aux ", device},
        {"nul .in", device},
        {"prn  . ", device},
        {"conin$", device},
        {"CONOUT$.txt", device},
        {"com\xC2\xB9.in", device},
        {"lpt\xC2\xB3", device},
        {"dir\\nul.in", device},
        {"C:\\nul\\x.in", device},
        {"c:con", device},
        {"\\\\.\\nul", device},
        {"nul/x.in", device},
        // The characters Windows refuses.
        {"a<b.in", character, '<'},
        {"a>b.in", character, '>'},
        {"a\"b.in", character, '"'},
        {"a|b.in", character, '|'},
        {"a?b.in", character, '?'},
        {"a*b.in", character, '*'},
        {"x.in:stream", character, ':'},
        {"dir\\a:b\\x.in", character, ':'},
        {"CC:\\x.in", character, ':'},
        {"tab\there.in", character, '\t'},
        {std::string("nul\x01.in"), character, '\x01'},
        {"a*b?c", character, '*'},
        {"nul\\a?b", device},
        {"\\\\?\\C:\\a?b", character, '?'},
    };
    for (const auto& c : cases) {
        const windows_name_check check = windows_name_fault_of(c.path);
        EXPECT_EQ(check.fault, c.fault) << c.path;
        EXPECT_EQ(check.character, c.character) << c.path;
    }
}

}  // namespace
