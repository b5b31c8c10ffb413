// A work array that cannot be allocated ends the run with its allocator's
// message, leaving the report as it was at that moment, without an error note.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "run/messages.h"
#include "run/program_flow.h"
#include "run/work_arrays.h"

namespace fs = std::filesystem;

namespace {

// Runs the whole program in memory and on a temporary directory, once for each chosen allocation
// that is made to fail. The later the failure, the more of the report is already written, so each
// case pairs the allocator's message with the exact report text expected. The last test runs the
// same data with no failure set. Both tests use this table of ten subjects with two ratings each.
const std::string data_file =
    "TITLE\nTABLE 2\nCATEGORIES 2\nRATERS 2\nSUBJECTS 10\nDATA\n"
    "2 0\n2 0\n2 0\n1 1\n0 2\n0 2\n1 1\n2 0\n0 2\n0 2\n";

// The expected texts are kept with LF for legibility and converted just before comparison. Input
// that already holds CR LF would get a second CR.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The echo is not a plain copy of the input: it has an empty line before DATA.
const std::string header_echo =
    "TITLE\nTABLE 2\nCATEGORIES 2\nRATERS 2\nSUBJECTS 10\n\nDATA\n";
const std::string data_echo =
    "2      0      \n2      0      \n2      0      \n1      1      \n0      2      \n"
    "0      2      \n1      1      \n2      0      \n0      2      \n0      2      \n";
// Each column of the data adds up to 10, and 20 ratings by 2 raters give 10.000.
const std::string totals = "\nCategory  Ratings\n  # 1     10\n  # 2     10\nTotal     20 (Ratings/Rater : 10.000)\n";

TEST(AllocationFailure, EndsTheRunWithTheAllocatorsMessage) {
    const std::string title = std::string(title_line) + "\n\n";
    const struct {
        int allocation;  // which allocation of the run fails
        std::string_view message;
        std::string report;  // with LF for CR LF
    } cases[] = {
        {1, messages::imatrix_table_failure, title + header_echo},
        {2, messages::imatrix_row_failure, title + header_echo},
        {3, messages::ivector_failure, title + header_echo + data_echo},
        {4, messages::fvector_failure, title + header_echo + data_echo + totals},
        {8, messages::fvector_failure, title + header_echo + data_echo + totals},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        { std::ofstream(dir.path / "data.in", std::ios::binary) << data_file; }
        const std::string argument = (dir.path / "data.in").string();
        // The array borrows the characters of `argument`, which must therefore outlive the run.
        const char* argv[] = {"agreon", argument.c_str(), nullptr};
        console con;
        con.out = memory_output();
        con.err = memory_output();
        // This setting is global and outlasts the run, so it goes back to 0 before the checks;
        // otherwise later runs, such as the one in the next test, could fail too.
        fail_work_allocation_at = c.allocation;
        const int status = run_program(2, argv, con);
        fail_work_allocation_at = 0;

        EXPECT_EQ(status, 1) << c.allocation;
        EXPECT_EQ(pending_text(con.out), crlf(title)) << c.allocation;
        EXPECT_EQ(pending_text(con.err), crlf("*** Error ***\n-> " + std::string(c.message) + "\n*** End ***\n"))
            << c.allocation;
        // Binary mode keeps the CR bytes on every platform, so the comparison sees the line ends
        // as written.
        std::ifstream report(dir.path / "data.out", std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, crlf(c.report)) << c.allocation;
    }
}

TEST(AllocationFailure, NoFailureWithoutTheSeam) {
    temp_dir dir;
    { std::ofstream(dir.path / "data.in", std::ios::binary) << data_file; }
    const std::string argument = (dir.path / "data.in").string();
    const char* argv[] = {"agreon", argument.c_str(), nullptr};
    console con;
    con.out = memory_output();
    con.err = memory_output();
    EXPECT_EQ(run_program(2, argv, con), 0);
    EXPECT_EQ(pending_text(con.err), "");
}

}  // namespace
