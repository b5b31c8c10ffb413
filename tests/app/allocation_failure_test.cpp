// SPDX-License-Identifier: Apache-2.0
// A work array that cannot be allocated ends the run with its allocator's
// message, leaving the report as it was at that moment, without an error note.

#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"
#include "base/messages.h"
#include "app/program_flow.h"
#include "base/work_arrays.h"

namespace {

const std::string data_file =
    "TITLE\nTABLE 2\nCATEGORIES 2\nRATERS 2\nSUBJECTS 10\nDATA\n"
    "2 0\n2 0\n2 0\n1 1\n0 2\n0 2\n1 1\n2 0\n0 2\n0 2\n";

// One in-process run on `data_file`, whose n-th work-array allocation fails
// (none when n is 0).
struct in_process_run {
    temp_dir dir;
    console con;
    int status;
    explicit in_process_run(int failing_allocation) {
        write_file(dir.path / "data.in", data_file);
        const std::string argument = (dir.path / "data.in").string();
        const char* argv[] = {"agreon", argument.c_str(), nullptr};
        con.out = memory_output();
        con.err = memory_output();
        fail_work_allocation_at = failing_allocation;
        status = run_program(2, argv, con);
        fail_work_allocation_at = 0;
    }
    std::string report() const { return read_file(dir.path / "data.out"); }
};

const std::string header_echo =
    "TITLE\nTABLE 2\nCATEGORIES 2\nRATERS 2\nSUBJECTS 10\n\nDATA\n";
const std::string data_echo =
    "2      0      \n2      0      \n2      0      \n1      1      \n0      2      \n"
    "0      2      \n1      1      \n2      0      \n0      2      \n0      2      \n";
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
        in_process_run run(c.allocation);
        EXPECT_EQ(run.status, 1) << c.allocation;
        EXPECT_EQ(pending_text(run.con.out), with_crlf(title)) << c.allocation;
        EXPECT_EQ(pending_text(run.con.err),
                  with_crlf("*** Error ***\n-> " + std::string(c.message) + "\n*** End ***\n"))
            << c.allocation;
        EXPECT_EQ(run.report(), with_crlf(c.report)) << c.allocation;
    }
}

TEST(AllocationFailure, NoFailureWithoutTheSeam) {
    in_process_run run(0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(pending_text(run.con.err), "");
    // The whole report up to the results section, which follows it.
    const std::string start =
        with_crlf(std::string(title_line) + "\n\n" + header_echo + data_echo + totals + "\n*** Results ***\n");
    EXPECT_EQ(run.report().substr(0, start.size()), start);
}

}  // namespace
