// SPDX-License-Identifier: Apache-2.0
#include "app/command_line.h"

#include <optional>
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

// The data file and the values of the import's options, as the rules of
// the command line read them.
TEST(CommandLine, DataFileAndImportOptions) {
    using strings = std::vector<std::string>;
    struct good_case {
        std::vector<const char*> args;
        std::optional<std::string> data_file;
        std::optional<std::string> import_file;
        std::optional<std::string> id;
        char delimiter;
        std::optional<strings> missing;
        std::optional<strings> categories;
        std::optional<std::string> title;
    };
    const good_case cases[] = {
        // the first argument that is not an option; the others are ignored
        {{"a.dat", "b.dat"}, "a.dat", {}, {}, 0, {}, {}, {}},
        {{"-x.dat"}, "-x.dat", {}, {}, 0, {}, {}, {}},  // one dash is not an option
        {{"--", "--help", "x"}, "--help", {}, {}, 0, {}, {}, {}},
        {{"--", "--"}, "--", {}, {}, 0, {}, {}, {}},
        // a value after a blank or an equals sign; a repeated option's last value
        {{"--import", "r.csv", "--id=subject"}, {}, "r.csv", "subject", 0, {}, {}, {}},
        {{"--id", "a", "--import=r.csv", "--id", "b"}, {}, "r.csv", "b", 0, {}, {}, {}},
        {{"--import", "r.csv", "--id=a=b"}, {}, "r.csv", "a=b", 0, {}, {}, {}},
        {{"--import", "r.csv", "--delimiter", "tab"}, {}, "r.csv", {}, '\t', {}, {}, {}},
        {{"--import", "r.csv", "--delimiter=|"}, {}, "r.csv", {}, '|', {}, {}, {}},
        {{"--import", "r.csv", "--delimiter", ";", "--delimiter", ","}, {}, "r.csv", {}, ',', {}, {}, {}},
        // --missing collects, an empty value and "--" through the equals sign included
        {{"--import", "r.csv", "--missing", "-", "--missing=", "--missing=--"}, {}, "r.csv", {}, 0, strings{"-", "", "--"}, {}, {}},
        // --categories: blanks around each name dropped, the order kept
        {{"--import", "r.csv", "--categories", " b , a,c "}, {}, "r.csv", {}, 0, {}, strings{"b", "a", "c"}, {}},
        {{"--import", "r.csv", "--title="}, {}, "r.csv", {}, 0, {}, {}, ""},
        {{"--import", "r.csv", "--title", "-"}, {}, "r.csv", {}, 0, {}, {}, "-"},
        // --id as a number without a header row
        {{"--import", "r.csv", "--no-header", "--id", "12"}, {}, "r.csv", "12", 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const command_options o = parse(c.args);
        const std::string shown = c.args.front();
        EXPECT_EQ(o.usage_error, "") << shown;
        EXPECT_EQ(o.data_file, c.data_file) << shown;
        EXPECT_EQ(o.import_file, c.import_file) << shown;
        EXPECT_EQ(o.id_column, c.id) << shown;
        EXPECT_EQ(o.delimiter, c.delimiter) << shown;
        EXPECT_EQ(o.missing, c.missing) << shown;
        EXPECT_EQ(o.categories, c.categories) << shown;
        EXPECT_EQ(o.title, c.title) << shown;
    }
}

TEST(CommandLine, ImportUsageErrors) {
    const struct {
        std::vector<const char*> args;
        const char* message;  // before ", see 'agreon --help'"
    } cases[] = {
        {{"--import="}, "bad value '' for option '--import': an empty value"},
        {{"--import", "r.csv", "--output="}, "bad value '' for option '--output': an empty value"},
        {{"--import", "r.csv", "--id="}, "bad value '' for option '--id': an empty value"},
        {{"--import", "r.csv", "--delimiter", "\""}, "bad value '\"' for option '--delimiter': one character but a quote, or the word tab"},
        {{"--import", "r.csv", "--delimiter="}, "bad value '' for option '--delimiter': one character but a quote, or the word tab"},
        {{"--import", "r.csv", "--categories", "a,"}, "bad value 'a,' for option '--categories': an empty category"},
        {{"--import", "r.csv", "--no-header", "--id", "subject"},
         "bad value 'subject' for option '--id': without a header row only a column number"},
        {{"--import", "r.csv", "--no-header", "--id", "0"}, "bad value '0' for option '--id': without a header row only a column number"},
        {{"--missing", "x"}, "option '--missing' goes only with --import"},
        {{"x.dat", "--title", "t"}, "option '--title' goes only with --import"},
        {{"--import", "r.csv", "--id"}, "option '--id' needs a value COLUMN"},
        {{"--import", "r.csv", "--long=yes"}, "option '--long' takes no value"},
        {{"--IMPORT", "r.csv"}, "unknown option '--IMPORT'"},
        {{"--import", "r.csv", "--", "x.dat"}, "--import reads RATINGS and takes no data file ('x.dat')"},
        {{"--import", "r.csv", "--missing", "-", "--categories", "a,-"}, "the category '-' is also given to --missing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.args).usage_error, "agreon: " + std::string(c.message) + ", see 'agreon --help'") << c.message;
    }
}

// --help and --version win over what else stands on the line, once the
// line has been read without a usage error.
TEST(CommandLine, HelpAndVersion) {
    EXPECT_TRUE(parse({"--import", "r.csv", "data.dat", "--help"}).help);
    EXPECT_EQ(parse({"--long", "--version"}).usage_error, "");
    EXPECT_TRUE(parse({"--long", "--version"}).version);
    EXPECT_NE(parse({"--help", "--bogus"}).usage_error, "");
}

}  // namespace
