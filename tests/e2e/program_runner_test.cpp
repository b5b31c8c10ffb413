// SPDX-License-Identifier: Apache-2.0
// The runner's limits, on a stand-in program that hangs or writes too much:
// a run past a limit is stopped and fails the test with the limit's name,
// a run within the limits is left alone.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace {

struct limit_case {
    const char* name;
    std::vector<std::string> arguments;
    int status;            // the expected exit status, -1 when a limit stops it
    const char* failure;   // what the test failure must say, "" for none
};

constexpr unsigned long size_limit = 4096;

const limit_case cases[] = {
    {"hangs", {"sleep"}, -1, "was stopped by the time limit of 1 s"},
    {"writes a file up to the limit", {"write", std::to_string(size_limit)}, 0, ""},
    {"writes a file past the limit", {"write", std::to_string(size_limit + 1)}, -1,
     "was stopped by the file-size limit of 4096 bytes"},
    {"prints up to the limit", {"print", std::to_string(size_limit)}, 0, ""},
    {"prints past the limit", {"print", std::to_string(size_limit + 1)}, -1,
     "was stopped by the file-size limit of 4096 bytes"},
    {"exits with a status of its own", {"exit", "3"}, 3, ""},
};

TEST(ProgramRunner, StopsARunAtItsLimitsAndSaysWhich) {
    for (const limit_case& c : cases) {
        temp_dir dir;
        run_setting setting;
        setting.program = AGREON_RUNNER_PROBE;
        setting.time_limit_seconds = 1;
        setting.file_size_limit = size_limit;

        ::testing::TestPartResultArray failures;
        program_result result;
        const auto start = std::chrono::steady_clock::now();
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            result = run_agreon(dir.path, c.arguments, setting);
        }
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
        if (*c.failure == '\0') {
            EXPECT_EQ(failures.size(), 0) << c.name;
            EXPECT_EQ(result.limit_hit, "") << c.name;
        } else {
            ASSERT_EQ(failures.size(), 1) << c.name;
            const std::string message = failures.GetTestPartResult(0).message();
            EXPECT_NE(message.find(c.failure), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(result.limit_hit, "") << c.name;
        }
    }
}

}  // namespace
