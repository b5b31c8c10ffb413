// SPDX-License-Identifier: Apache-2.0
// Runs whose surroundings fail: a console that has gone away, and memory
// that runs out for a very long line.

#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/sanitizers.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string example_path = std::string(AGREON_SOURCE_DIR) + "/examples/agreon.in";
const std::string expected_path = std::string(AGREON_SOURCE_DIR) + "/tests/e2e/examples/agreon.out.expected";

// A console that has gone away does not stop the run: the report is
// written whole, and the status says that the console missed something.
TEST(ConsoleGone, AClosedStandardOutputFailsTheRunButKeepsTheReport) {
    temp_dir dir;
    write_file(dir.path / "agreon.in", read_file(example_path));
    run_setting setting;
    setting.stdout_gone = true;
    const program_result result = run_agreon(dir.path, {}, setting);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir.path / "agreon.out"), with_crlf(read_file(expected_path)));
}

TEST(ConsoleGone, AClosedErrorStreamStillEndsTheRunWithStatus1) {
    temp_dir dir;
    write_file(dir.path / "bad.in", "TITLE\nTABLE 9\n");
    run_setting setting;
    setting.stderr_gone = true;
    const program_result result = run_agreon(dir.path, {"bad.in"}, setting);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(dir.path / "bad.out"),
              with_crlf(std::string(title_line) + "\n\nTITLE\n\nType of table not found or bad in input file..."));
}

TEST(MemoryRunsOut, ATitleLineTooLongToHoldEndsTheRunWithAMessage) {
    if (address_sanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
    temp_dir dir;
    // A 40 MiB title line cannot be held within a 32 MiB address space.
    write_file(dir.path / "long.in", "TITLE " + std::string(40u << 20, 'x') + "\nTABLE 2\n");
    run_setting setting;
    setting.address_space = 32ul << 20;
    const program_result result = run_agreon(dir.path, {"long.in"}, setting);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, with_crlf(std::string(title_line) + "\n\n"));
    EXPECT_EQ(result.err, with_crlf("*** Error ***\n-> Not enough memory for this data file...\n*** End ***\n"));
    EXPECT_EQ(read_file(dir.path / "long.out"), with_crlf(std::string(title_line) + "\n\n"));
}

}  // namespace
