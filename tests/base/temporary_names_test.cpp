// SPDX-License-Identifier: Apache-2.0
#include "base/temporary_names.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "base/interrupts.h"
#include "base/platform_files.h"
#include "base/process_ids.h"
#include "support/test_files.h"

namespace {

// A host name keeps the bytes a file name may hold everywhere; the others
// are escaped, and a long name is bounded by a hash that keeps two long
// names apart.
TEST(HostInFileName, EscapedAndBounded) {
    const std::string fifty_a(50, 'a');
    const std::string b_at_the_end = std::string(49, 'a') + "b";
    const struct {
        std::string host;
        std::string in_name;
    } cases[] = {
        {"lab-pc.example.org", "lab-pc.example.org"},
        {"Build_Host7", "Build_Host7"},
        {"a/b\\c:d*e", "a%2Fb%5Cc%3Ad%2Ae"},
        {"~", "%7E"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"", "~"},
        {std::string(40, 'x'), std::string(40, 'x')},
        {fifty_a, std::string(23, 'a') + "~060324515A7B4E27"},
        {b_at_the_end, std::string(23, 'a') + "~060325515A7B4FDA"},
    };
    for (const auto& c : cases) EXPECT_EQ(host_in_file_name(c.host), c.in_name) << c.host;
}

TEST(TemporaryName, HostProcessAndCounterAfterTheOutputsName) {
    EXPECT_EQ(temporary_name("t.in", "lab-pc", 4242, 0), "t.in.tmp-lab-pc-4242-0");
    EXPECT_EQ(temporary_name("dir/sub/t.out", "h", 7, 12), "dir/sub/t.out.tmp-h-7-12");
    // Shortened to 255 bytes, the output's part only.
    const std::string long_name(250, 'n');
    const std::string made = temporary_name("d/" + long_name, "host", 123, 4);
    EXPECT_EQ(made, "d/" + std::string(255 - 15, 'n') + ".tmp-host-123-4");
    EXPECT_EQ(made.size(), 2u + 255u);
}

// Only a name that temporary_name gives for this output and this host is a
// leftover; its process number is read back.
TEST(LeftoverProcess, OnlyTheExactNameOfThisOutputAndHost) {
    const std::string long_name(250, 'n');
    const struct {
        const char* why;
        std::string file;
        std::string target;
        long pid;  // 0: not a leftover
    } cases[] = {
        {"the report's", "t.out.tmp-lab-pc-4242-0", "t.out", 4242},
        {"in a folder", "t.in.tmp-lab-pc-17-99", "dir/t.in", 17},
        {"a long name shortened", long_name.substr(0, 255 - 17) + ".tmp-lab-pc-123-4", "d/" + long_name, 123},
        {"shortened for another number", long_name.substr(0, 255 - 18) + ".tmp-lab-pc-123-4", "d/" + long_name, 0},
        {"another host", "t.out.tmp-other-pc-4242-0", "t.out", 0},
        {"a host that ends like this one", "t.out.tmp-xlab-pc-4242-0", "t.out", 0},
        {"another output", "u.out.tmp-lab-pc-4242-0", "t.out", 0},
        {"another output that ends like it", "at.out.tmp-lab-pc-4242-0", "t.out", 0},
        {"the older form without a host", "t.out.tmp-4242-0", "t.out", 0},
        {"a leading zero", "t.out.tmp-lab-pc-04242-0", "t.out", 0},
        {"process 0 (a kill would reach the group)", "t.out.tmp-lab-pc-0-0", "t.out", 0},
        {"a negative number", "t.out.tmp-lab-pc--1-0", "t.out", 0},
        {"no counter", "t.out.tmp-lab-pc-4242-", "t.out", 0},
        {"something after", "t.out.tmp-lab-pc-4242-0.bak", "t.out", 0},
        {"a number too long", "t.out.tmp-lab-pc-99999999999999999999999-0", "t.out", 0},
        {"the output itself", "t.out", "t.out", 0},
    };
    for (const auto& c : cases) {
        const std::optional<long> pid = leftover_process(c.file, c.target, "lab-pc");
        EXPECT_EQ(pid.has_value(), c.pid != 0) << c.why;
        if (pid) {
            EXPECT_EQ(*pid, c.pid) << c.why;
        }
    }
}

// The process checks the leftovers rest on.
TEST(ProcessRunning, ThisProcessRunsAnEndedOneDoesNot) {
    EXPECT_TRUE(process_running(process_number()));
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process_running(child));  // ended, but not yet waited for
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(process_running(child));
    EXPECT_TRUE(process_running(0));   // never taken as ended
    EXPECT_TRUE(process_running(-1));
    EXPECT_FALSE(host_name().empty());
}

// A leftover named with this process's number that this run did not make
// is an earlier run's (the same number again, as in a container whose
// program is always process 1): it is removed; this run's own temporary
// file of another output is kept.
TEST(RemoveLeftovers, AnEarlierRunWithThisProcessNumberLeavesNothing) {
    const std::string& host = this_host();
    if (host == "~") GTEST_SKIP() << "no host name";
    temp_dir dir;
    const std::string own = std::to_string(process_number());
    const std::string target = (dir.path / "t.out").string();
    const std::string earlier = target + ".tmp-" + host + "-" + own + "-0";
    const std::string this_runs = target + ".tmp-" + host + "-" + own + "-1";
    write_file(earlier, "left behind");
    write_file(this_runs, "being written");
    track_temporary_file(this_runs);
    EXPECT_EQ(remove_leftovers(target), 1);
    forget_temporary_file(this_runs);
    EXPECT_FALSE(std::filesystem::exists(earlier));
    EXPECT_EQ(read_file(this_runs), "being written");
}

}  // namespace
