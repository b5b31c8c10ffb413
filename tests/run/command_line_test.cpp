// SPDX-License-Identifier: Apache-2.0
#include "run/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

command_options parse(std::vector<const char*> args) {
    args.insert(args.begin(), "agreon");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, IntervalOptions) {
    struct good_case {
        std::vector<const char*> args;
        bool intervals;
        bool json;
        double level;
    };
    const good_case cases[] = {
        {{"x.dat"}, false, false, 95},
        {{"--ci", "x.dat"}, true, false, 95},
        {{"x.dat", "--json"}, false, true, 95},
        {{"--ci", "--json", "--level", "99.9", "x.dat"}, true, true, 99.9},
        {{"--json", "--level=50", "x.dat"}, false, true, 50},
        {{"--ci", "--level", "97.5", "--level", "90", "x.dat"}, true, false, 90},
        {{"--ci", "--level", "68.27"}, true, false, 68.27},
        {{"--ci", "--level", "095"}, true, false, 95},
    };
    for (const auto& c : cases) {
        const command_options o = parse(c.args);
        EXPECT_EQ(o.usage_error, "") << c.args.size();
        EXPECT_EQ(o.intervals, c.intervals);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.level, c.level);
    }
}

TEST(CommandLine, LevelUsageErrors) {
    const std::string bad = "agreon: bad value '%' for option '--level': a percentage from 50 to 99.9, "
                            "see 'agreon --help'";
    struct bad_case {
        std::vector<const char*> args;
        const char* value;  // in the message; nullptr: the message is `other`
        const char* other;
    };
    const bad_case cases[] = {
        {{"--ci", "--level", "49.9"}, "49.9", nullptr},
        {{"--ci", "--level", "99.91"}, "99.91", nullptr},
        {{"--ci", "--level", "100"}, "100", nullptr},
        {{"--ci", "--level", "95%"}, "95%", nullptr},
        {{"--ci", "--level", "+95"}, "+95", nullptr},
        {{"--ci", "--level", "9.5e1"}, "9.5e1", nullptr},
        {{"--ci", "--level", "0.95"}, "0.95", nullptr},
        {{"--ci", "--level", "nan"}, "nan", nullptr},
        {{"--ci", "--level="}, "", nullptr},
        {{"--ci", "--level", "."}, ".", nullptr},
        {{"--ci", "--level"}, nullptr, "agreon: option '--level' needs a value PERCENT, see 'agreon --help'"},
        {{"--level", "90", "x.dat"}, nullptr, "agreon: option '--level' goes only with --ci or --json, see 'agreon --help'"},
        {{"--ci=yes"}, nullptr, "agreon: option '--ci' takes no value, see 'agreon --help'"},
    };
    for (const auto& c : cases) {
        std::string expected = c.other != nullptr ? c.other : bad;
        if (c.value != nullptr) expected.replace(expected.find('%'), 1, c.value);
        EXPECT_EQ(parse(c.args).usage_error, expected);
    }
}

}  // namespace
