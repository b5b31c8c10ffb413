// SPDX-License-Identifier: Apache-2.0
// An import reads its table in bounded memory, whatever the table's size:
// the program runs under a limit on its address space that a table read
// whole would pass many times over.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/sanitizers.h"
#include "support/test_files.h"

namespace {

std::string error_block(const std::string& message) {
    return with_crlf("*** Error ***\n-> " + message + "\n*** End ***\n");
}

// `line` written `times` times into `path`, a megabyte at a time.
void write_repeated(const std::filesystem::path& path, const std::string& line, std::size_t times) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    const std::size_t per_block = (1u << 20) / line.size();
    for (std::size_t i = 0; i < per_block; ++i) block += line;
    for (std::size_t done = 0; done < times; done += per_block) {
        const std::size_t n = std::min(per_block, times - done);
        out.write(block.data(), static_cast<std::streamsize>(n * line.size()));
    }
}

run_setting limited(unsigned long bytes) {
    run_setting setting;
    setting.address_space = bytes;
    return setting;
}

TEST(ImportMemory, EndlessNulBytesEndAtOnce) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    const program_result result =
        run_agreon(dir.path, {"--import", "/dev/zero", "--output", "zero.in"}, limited(200ul << 20));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, error_block("Table '/dev/zero' line 1 column 1: a NUL byte, this is not a text file..."));
}

// 100 MB of rows of two empty cells: every subject is left out.
TEST(ImportMemory, AHundredMegabytesOfEmptyRowsInBoundedMemory) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    write_repeated(dir.path / "empty.csv", ",\n", 50'000'000);
    const program_result result = run_agreon(dir.path, {"--import", "empty.csv"}, limited(200ul << 20));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, error_block("Table 'empty.csv' has no subject with a rating..."));
}

// A 12 MiB line of delimiters is within the line limit, but its six
// million cells do not fit in 100 MB: the message names the table and the line.
TEST(ImportMemory, MemoryRunningOutNamesTheTableAndTheLine) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    write_file(dir.path / "wide.csv", "a,b\n1,2\n" + std::string(12u << 20, ',') + "\n");
    const program_result result = run_agreon(dir.path, {"--import", "wide.csv"}, limited(100ul << 20));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, error_block("Table 'wide.csv' line 3: not enough memory to read this table..."));
}

TEST(ImportMemory, ALineOver16MiBIsNamed) {
    temp_dir dir;
    write_file(dir.path / "long.csv", "a,b\n1,2\n\n" + std::string((16u << 20) + 1, 'x') + "\n1,2\n");
    const program_result result = run_agreon(dir.path, {"--import", "long.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, error_block("Table 'long.csv' line 4: a line longer than 16 MiB, is this a table?..."));
}

// The data file names the first 5500 subjects left out and counts the others.
TEST(ImportMemory, LeftOutSubjectsPast5500AreCounted) {
    temp_dir dir;
    std::string table = "a,b\n";
    for (int i = 0; i < 12; ++i) table += i % 2 ? "x,y\n" : "x,x\n";
    for (int i = 0; i < 5600; ++i) table += "NA,\n";
    write_file(dir.path / "t.csv", table);
    const program_result result = run_agreon(dir.path, {"--import", "t.csv"});
    EXPECT_NE(result.out.find("Imported 12 subjects, 2 raters, 2 categories: 24 ratings read, 11200 missing cells, "
                              "5600 subjects left out"),
              std::string::npos)
        << result.out;
    const std::string data = read_file(dir.path / "t.in");
    // Subject rows on lines 2 to 13, the left out ones from line 14 on.
    EXPECT_NE(data.find("\r\nLeft out, no rating: line 14\r\n"), std::string::npos);
    EXPECT_NE(data.find("\r\nLeft out, no rating: line 5513\r\nLeft out, no rating: and 100 more\r\nTITLE: t.csv\r\n"),
              std::string::npos);
    EXPECT_EQ(data.find("line 5514"), std::string::npos);
}

// Rows of the same shape are folded as they are read: four million rows of
// a wide table, each of a few patterns, go through a direct analysis in
// the memory that a thousand of them would take.
TEST(ImportMemory, RowsOfTheSameShapeTakeNoMoreMemory) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    {
        std::ofstream out(dir.path / "wide.csv", std::ios::binary);
        out << "r1,r2,r3\n";
        const char* const patterns[] = {"a,a,a\n", "a,b,a\n", "b,b,b\n", "b,b,a\n", "c,c,c\n", "a,,c\n"};
        std::string block;
        for (int i = 0; i < 6000; ++i) block += patterns[(i * 7 + i / 6) % 6];
        for (int i = 0; i < 4002000 / 6000; ++i) out << block;
    }
    const program_result result = run_agreon(dir.path, {"--import", "wide.csv", "--json"}, limited(100ul << 20));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Imported 4002000 subjects, 3 raters, 3 categories"), std::string::npos) << result.out;
}

// A long table keeps each of its rows (10 bytes) and each subject: past
// what the limit allows, the memory message names the table and the line.
TEST(ImportMemory, ALongTablePastTheMemoryNamesTheTable) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    {
        std::ofstream out(dir.path / "long.csv", std::ios::binary);
        out << "subject,rater,label\n";
        std::string block;
        for (int s = 0; s < 3000000; ++s) {
            block += "s" + std::to_string(s) + ",r" + std::to_string(s % 7) + ",a\n";
            if (block.size() > (1u << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    const program_result result = run_agreon(dir.path, {"--import", "long.csv", "--long"}, limited(100ul << 20));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(with_crlf("*** Error ***\n-> Table 'long.csv' line ")) &&
                result.err.ends_with(with_crlf(": not enough memory to read this table...\n*** End ***\n")))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "long.out"));
}

// --per-rater keeps every rater's ratings: a crowd table whose rows of
// counts repeat (30 raters, two labels: at most 31 distinct rows) fits the
// limit without it, while its million distinct rows of ratings (240 MB of
// pairs of rater and category) do not, and the message names the option.
TEST(ImportMemory, PerRaterPastTheMemorySaysSo) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    {
        std::ofstream out(dir.path / "crowd.csv", std::ios::binary);
        for (int k = 0; k < 30; ++k) out << (k == 0 ? "" : ",") << "w" << k;
        out << "\n";
        std::string block;
        std::uint64_t state = 12345;
        for (int s = 0; s < 1000000; ++s) {
            for (int k = 0; k < 30; ++k) {
                state = state * 6364136223846793005u + 1442695040888963407u;
                block += (k == 0 ? "" : ",");
                block += (state >> 63) != 0 ? "a" : "b";
            }
            block += "\n";
            if (block.size() > (1u << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    const program_result plain = run_agreon(dir.path, {"--import", "crowd.csv", "--ci"}, limited(150ul << 20));
    EXPECT_EQ(plain.status, 0) << plain.err;
    const program_result result =
        run_agreon(dir.path, {"--import", "crowd.csv", "--ci", "--per-rater"}, limited(150ul << 20));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(with_crlf("*** Error ***\n-> Table 'crowd.csv'")) &&
                result.err.find("for --per-rater: leave it out...") != std::string::npos)
        << result.err;
}

// A long table of `raters` x `subjects` ratings on `categories` labels,
// drawn at random with a fixed seed, every label at least once.
void write_random_long(const std::filesystem::path& path, int raters, int subjects, int categories) {
    std::ofstream out(path, std::ios::binary);
    out << "subject,rater,label\n";
    const long ratings = static_cast<long>(raters) * subjects;
    const long stride = ratings / categories;
    std::uint64_t state = 20270103;
    std::string block;
    for (long t = 0; t < ratings; ++t) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const long label = t % stride == 0 && t / stride < categories ? t / stride : static_cast<long>((state >> 33) % categories);
        // Five digits: the labels sort as their numbers.
        const std::string digits = std::to_string(100000 + label).substr(1);
        block += "s" + std::to_string(t / raters) + ",r" + std::to_string(t % raters) + ",c" + digits + "\n";
        if (block.size() > (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

// The intervals, the bootstrap and the raters' figures of a table of many
// categories take memory that follows its ratings: within 4 GB of address
// space where a store per category and distinct row took 2.4 GB at 10,000
// categories and over 100 GB at 65,534.
TEST(ImportMemory, ManyCategoriesWithEveryFigureInBoundedMemory) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    struct table_case {
        int raters, subjects, categories;
    };
    for (const table_case& c : {table_case{2, 10000, 10000}, table_case{3, 100000, 65534}}) {
        SCOPED_TRACE(std::to_string(c.categories) + " categories");
        temp_dir dir;
        write_random_long(dir.path / "t.csv", c.raters, c.subjects, c.categories);
        run_setting setting = limited(4ul << 30);
        setting.time_limit_seconds = 300;
        setting.file_size_limit = 64ul << 20;
        const program_result result = run_agreon(
            dir.path, {"--import", "t.csv", "--long", "--direct", "--ci", "--per-rater", "--bootstrap", "200"}, setting);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Imported " + std::to_string(c.subjects) + " subjects, " + std::to_string(c.raters) +
                                  " raters, " + std::to_string(c.categories) + " categories"),
                  std::string::npos)
            << result.out;
        const std::string report = read_file(dir.path / "t.out");
        const std::string last = "Kappa, c" + std::to_string(100000 + c.categories - 1).substr(1);
        // The last category's line in the table and in the bootstrap block,
        // the bootstrap's last line, and the raters' section to its end.
        const std::size_t intervals = report.find("*** Confidence intervals ***");
        const std::size_t bootstrap = report.find("Subject bootstrap: 200 resamples of the subjects with their raters");
        ASSERT_NE(intervals, std::string::npos);
        ASSERT_NE(bootstrap, std::string::npos);
        EXPECT_NE(report.find(with_crlf("\n" + last), intervals), std::string::npos);
        EXPECT_NE(report.find(with_crlf("\n" + last), bootstrap), std::string::npos);
        EXPECT_NE(report.find(c.raters == 2 ? "Cohen's kappa " : "Conger's kappa ", bootstrap), std::string::npos);
        const std::size_t raters = report.find("*** Raters ***", bootstrap);
        const std::size_t pairs = report.find("Cohen's kappa of each pair of raters", raters);
        ASSERT_NE(pairs, std::string::npos);
        // The pairs' table: a line for each rater after the first, then the end.
        const std::string rest = report.substr(pairs);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2 + c.raters - 1 + 1) << rest;
        EXPECT_TRUE(rest.ends_with(with_crlf("\n\n"))) << rest;
    }
}

// 10,000 categories with --direct.
TEST(ImportMemory, TenThousandCategoriesWithDirect) {
    temp_dir dir;
    std::string table = "r1,r2\n";
    for (int s = 0; s < 20000; ++s) {
        const std::string label = "c" + std::to_string(s % 10000);
        table += label + "," + (s % 4 ? label : "c" + std::to_string((s + 1) % 10000)) + "\n";
    }
    write_file(dir.path / "many.csv", table);
    const program_result result = run_agreon(dir.path, {"--import", "many.csv", "--direct", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Imported 20000 subjects, 2 raters, 10000 categories: 40000 ratings read"),
              std::string::npos)
        << result.out;
    const std::string report = read_file(dir.path / "many.out");
    EXPECT_NE(report.find("\r\nAnalysed directly: --direct\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n  # 10000 "), std::string::npos);
}

}  // namespace
