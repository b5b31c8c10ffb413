// SPDX-License-Identifier: Apache-2.0
// Whole runs against the ways a user's file could be lost: a run stopped
// by a signal, two runs on the same outputs at once, a file created while
// a slow table is read, a pipe at the report's name, a console that cannot
// be written, a table name near the longest a name may be.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string title = std::string(title_line) + "\r\n";

// The runs here reach the program's process itself (its number, its
// signals): they need the native build.
bool native_build() { return std::getenv("AGREON_TEST_PREFIX") == nullptr && std::getenv("AGREON_TEST_PROGRAM") == nullptr; }

const char* const count_data =
    "TITLE: ten subjects, four raters\n"
    "TABLE 2\nCATEGORIES 3\nRATERS 4\nSUBJECTS 10\nDATA\n"
    "4 0 0\n3 1 0\n0 4 0\n0 3 1\n0 0 4\n1 0 3\n2 2 0\n0 2 2\n4 0 0\n1 1 2\n";

const char* const table_csv =
    "Dr A,Dr B,Dr C\n"
    "yes,yes,yes\nyes,no,yes\nno,no,no\nno,no,yes\nyes,yes,no\n"
    "no,yes,no\nyes,yes,yes\nno,no,no\nyes,no,no\nno,yes,yes\n";

// Writes to a pipe that the program reads: opening it waits for the program.
struct pipe_writer {
    int fd = -1;
    explicit pipe_writer(const fs::path& fifo) : fd(::open(fifo.c_str(), O_WRONLY)) {}
    void put(std::string_view text) const {
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    ~pipe_writer() {
        if (fd >= 0) ::close(fd);
    }
};

// The process number in the name of the run's temporary file
// NAME.tmp-HOST-PID-N, once that file exists (at most 5 s); 0 when it does
// not come.
pid_t wait_for_temporary_file(const fs::path& dir, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    for (int i = 0; i < 500; ++i) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string file = entry.path().filename().string();
            if (!file.starts_with(prefix)) continue;
            const std::size_t counter = file.rfind('-');
            const std::size_t pid = file.rfind('-', counter - 1);
            return static_cast<pid_t>(std::stol(file.substr(pid + 1, counter - pid - 1)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

const std::string earlier_report = title + "\r\nan earlier report\r\n";
const std::string earlier_json = "{\"status\":\"ok\",\"earlier\":true}\n";

// A classic run over an earlier run's report and JSON file that is sent
// `signal_number` once the header is read and the report's temporary file
// written, while it waits for the rest of the data (a pipe); then the data
// is finished. Gives the run's result.
program_result run_sent_a_signal(const temp_dir& dir, int signal_number, const run_setting& setting = {}) {
    write_file(dir.path / "data.out", earlier_report);
    write_file(dir.path / "data.json", earlier_json);
    EXPECT_EQ(::mkfifo((dir.path / "data.in").c_str(), 0600), 0);
    started_program run = start_agreon(dir.path, {"--ci", "--json", "data.in"}, setting);
    {
        pipe_writer data(dir.path / "data.in");
        data.put("TITLE: stopped\nTABLE 2\nCATEGORIES 3\nRATERS 4\nSUBJECTS 10\nDATA\n4 0 0\n");
        const pid_t pid = wait_for_temporary_file(dir.path, "data.out");
        EXPECT_GT(pid, 0) << "no temporary report";
        if (pid > 0) ::kill(pid, signal_number);
        // Time for a stop to take effect before the data could end the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::signal(SIGPIPE, SIG_IGN);  // a stopped run reads no more
        const std::string_view rest = std::string_view(count_data).substr(std::string_view(count_data).find("3 1 0"));
        [[maybe_unused]] const ssize_t written = ::write(data.fd, rest.data(), rest.size());
    }
    return finish_agreon(run);
}

// A run stopped while it writes, by any signal that would end it from
// outside: its temporary files are removed, one line says so, the status is
// 1, and the earlier run's report and JSON file are as they were.
TEST(Interrupts, ARunStoppedMidWriteLeavesNothingBehind) {
    if (!native_build()) GTEST_SKIP() << "signals reach the native build's process";
    const int stops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                         SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
    for (int signal_number : stops) {
        temp_dir dir;
        const program_result result = run_sent_a_signal(dir, signal_number);
        EXPECT_EQ(result.status, 1) << signal_number;
        EXPECT_EQ(result.out, title + "\r\n") << signal_number;
        EXPECT_EQ(result.err, "Interrupted: no output was changed...\r\n") << signal_number;
        EXPECT_EQ(read_file(dir.path / "data.out"), earlier_report) << signal_number;
        EXPECT_EQ(read_file(dir.path / "data.json"), earlier_json) << signal_number;
        EXPECT_EQ(files_other_than(dir.path, {"data.in", "data.out", "data.json"}), "") << signal_number;
    }
}

// SIGPIPE and SIGXFSZ do not stop a run (a console gone, a file-size limit
// make a write fail instead), nor does a signal the caller ignored (nohup,
// a background job): the run ends as if it had none.
TEST(Interrupts, SignalsThatDoNotStopARun) {
    if (!native_build()) GTEST_SKIP() << "signals reach the native build's process";
    const struct {
        int signal_number;
        std::vector<int> ignored;
    } cases[] = {{SIGPIPE, {}}, {SIGXFSZ, {}}, {SIGQUIT, {SIGQUIT}}, {SIGUSR1, {SIGUSR1}}};
    for (const auto& c : cases) {
        temp_dir dir;
        run_setting setting;
        setting.ignored_signals = c.ignored;
        const program_result result = run_sent_a_signal(dir, c.signal_number, setting);
        EXPECT_EQ(result.status, 0) << c.signal_number << ": " << result.err;
        EXPECT_EQ(result.err, "") << c.signal_number;
        EXPECT_NE(read_file(dir.path / "data.out"), earlier_report) << c.signal_number;
        EXPECT_TRUE(read_file(dir.path / "data.json").starts_with("{\"status\":\"ok\"")) << c.signal_number;
        EXPECT_EQ(files_other_than(dir.path, {"data.in", "data.out", "data.json"}), "") << c.signal_number;
    }
}

// This host's name, as the temporary names hold it for a plain host name
// (letters, digits, '-' and '.'); empty for any other.
std::string plain_host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    const std::string host = name;
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return "";
    }
    return host.size() <= 40 ? host : "";
}

// A process number that no process has: one of a child that has ended.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A run killed outright (SIGKILL) leaves its temporary files; the next run
// that writes the same outputs removes them, and nothing else.
TEST(Leftovers, AKilledRunsTemporaryFilesGoWithTheNextRun) {
    if (!native_build()) GTEST_SKIP() << "signals reach the native build's process";
    temp_dir dir;
    ASSERT_EQ(::mkfifo((dir.path / "data.in").c_str(), 0600), 0);
    started_program run = start_agreon(dir.path, {"--ci", "--json", "data.in"});
    {
        pipe_writer data(dir.path / "data.in");
        data.put("TITLE: killed\nTABLE 2\nCATEGORIES 3\nRATERS 4\nSUBJECTS 10\nDATA\n4 0 0\n");
        const pid_t pid = wait_for_temporary_file(dir.path, "data.out");
        ASSERT_GT(pid, 0) << "no temporary report";
        ::kill(pid, SIGKILL);
        finish_agreon(run);
    }
    const std::string left = files_other_than(dir.path, {"data.in"});
    ASSERT_NE(left.find("data.out.tmp-"), std::string::npos) << "the kill left nothing:" << left;
    fs::remove(dir.path / "data.in");
    write_file(dir.path / "data.in", count_data);
    const program_result result = run_agreon(dir.path, {"--ci", "--json", "data.in"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files_other_than(dir.path, {"data.in", "data.out", "data.json"}), "");
}

// What the removal keeps: a file whose process runs, one of another host,
// the older names without a host, another output's, a link (not followed)
// and a folder; what it removes: each output's file of this host whose
// process has ended.
TEST(Leftovers, OnlyThisHostsFilesOfEndedRunsAreRemoved) {
    const std::string host = plain_host_name();
    if (host.empty()) GTEST_SKIP() << "a host name that the temporary names escape";
    temp_dir dir;
    write_file(dir.path / "t.csv", table_csv);
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(::getpid());
    const std::string of_host = ".tmp-" + host + "-";
    const std::vector<std::string> removed = {"t.in" + of_host + ended + "-0", "t.out" + of_host + ended + "-3",
                                              "t.json" + of_host + ended + "-0"};
    const std::vector<std::string> kept = {
        "t.in" + of_host + running + "-0",    "t.in.tmp-other" + host + "-" + ended + "-0",
        "t.out.tmp-" + ended + "-0",          "u.in" + of_host + ended + "-0",
        "t.in" + of_host + ended + "-0.keep", "t.in" + of_host + "0" + ended + "-0",
    };
    for (const std::string& name : removed) write_file(dir.path / name, "left behind");
    for (const std::string& name : kept) write_file(dir.path / name, "kept");
    write_file(dir.path / "precious", "a user's file");
    const std::string link = "t.out" + of_host + ended + "-1";
    const std::string folder = "t.json" + of_host + ended + "-1";
    fs::create_symlink("precious", dir.path / link);
    fs::create_directory(dir.path / folder);
    const program_result result = run_agreon(dir.path, {"--import", "t.csv", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir.path / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(read_file(dir.path / name), "kept") << name;
    EXPECT_TRUE(fs::is_symlink(dir.path / link));
    EXPECT_EQ(read_file(dir.path / "precious"), "a user's file");
    EXPECT_TRUE(fs::is_directory(dir.path / folder));
}

// Two runs on the same outputs at once (the classic run twice, or the
// imports of a.csv and a.tsv, whose outputs are a.in and a.out) both end
// with status 0 and whole files: each output is the one or the other run's,
// never a splice of both, and no temporary file is left.
TEST(OutputRace, TwoRunsOnTheSameOutputsLeaveWholeFiles) {
    temp_dir dir;
    write_file(dir.path / "a.csv", table_csv);
    std::string tsv = table_csv;
    for (char& c : tsv) c = c == ',' ? '\t' : c;
    tsv += "yes\tyes\tno\n";  // one subject more: another report
    write_file(dir.path / "a.tsv", tsv);
    // What each run alone writes, as the reference for "whole".
    std::vector<std::string> data_files;
    std::vector<std::string> reports;
    for (const char* table : {"a.csv", "a.tsv"}) {
        const program_result alone = run_agreon(dir.path, {"--import", table});
        ASSERT_EQ(alone.status, 0) << alone.err;
        data_files.push_back(read_file(dir.path / "a.in"));
        reports.push_back(read_file(dir.path / "a.out"));
    }
    ASSERT_NE(reports[0], reports[1]);
    int spliced = 0;
    for (int round = 0; round < 200 && spliced == 0; ++round) {
        started_program first = start_agreon(dir.path, {"--import", "a.csv"});
        started_program second = start_agreon(dir.path, {"--import", "a.tsv"});
        const program_result one = finish_agreon(first);
        const program_result two = finish_agreon(second);
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        const std::string data = read_file(dir.path / "a.in");
        const std::string report = read_file(dir.path / "a.out");
        if ((data != data_files[0] && data != data_files[1]) || (report != reports[0] && report != reports[1])) {
            ++spliced;
            ADD_FAILURE() << "round " << round << ": an output that is neither run's:\n" << report;
        }
        const std::string others = files_other_than(dir.path, {"a.csv", "a.tsv", "a.in", "a.out"});
        if (!others.empty()) {
            ++spliced;
            ADD_FAILURE() << "round " << round << ": left behind:" << others;
        }
    }
}

// A file that appears while a slow table is read (here a pipe the test
// writes into) is judged again before the output takes its name: a user's
// file is kept and fails the run; the program's own file is replaced.
TEST(OutputRace, AFileThatAppearsDuringTheReadIsJudgedAgain) {
    if (!native_build()) GTEST_SKIP() << "the pipe is written by the native test";
    const std::string own_data_file = "Written by agreon --import from other.csv\r\nTITLE: other\r\n";
    const struct {
        const char* name;      // the file that appears
        std::string content;
        int status;
        const char* message;   // the error block's message, for status 1
        const char* before;    // an output put in place before it (data file, report, JSON), or ""
    } cases[] = {
        {"f.in", "my own data file\n", 1,
         "File 'f.in' appeared during the run and was not written by this program: it was left as it is...", ""},
        {"f.out", "MY NOTES\n", 1,
         "File 'f.out' appeared during the run and was not written by this program: it was left as it is...",
         "f.in"},
        {"f.in", own_data_file, 0, "", ""},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        ASSERT_EQ(::mkfifo((dir.path / "f.csv").c_str(), 0600), 0);
        started_program run = start_agreon(dir.path, {"--import", "f.csv"});
        {
            pipe_writer table(dir.path / "f.csv");
            table.put("Dr A,Dr B,Dr C\n");
            // The names are checked as soon as the table is open; the file
            // comes while the run waits for the rest of the table.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write_file(dir.path / c.name, c.content);
            table.put(std::string_view(table_csv).substr(std::string_view(table_csv).find('\n') + 1));
        }
        const program_result result = finish_agreon(run);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        if (c.status == 1) {
            EXPECT_EQ(result.err, "*** Error ***\r\n-> " + std::string(c.message) + "\r\n*** End ***\r\n");
            EXPECT_EQ(read_file(dir.path / c.name), c.content);
            // Nothing was put in place after the refused output.
            EXPECT_EQ(files_other_than(dir.path, {"f.csv", c.name, c.before}), "") << c.name;
        } else {
            EXPECT_TRUE(read_file(dir.path / "f.in").starts_with("Written by agreon --import from f.csv\r\n"));
            EXPECT_TRUE(read_file(dir.path / "f.out").starts_with(title));
            EXPECT_EQ(files_other_than(dir.path, {"f.csv", "f.in", "f.out"}), "");
        }
    }
}

// Sets the process's umask for its scope (the program's runs inherit it).
struct umask_scope {
    mode_t before;
    explicit umask_scope(mode_t mask) : before(::umask(mask)) {}
    ~umask_scope() { ::umask(before); }
};

mode_t mode_of(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// A replaced output keeps the earlier file's mode, whatever the umask; a
// new output gets the mode the umask gives.
TEST(OutputModes, AReplacedOutputKeepsItsModeANewOneTakesTheUmask) {
    const struct {
        mode_t umask;
        int earlier;  // the mode of the earlier outputs, or -1 for none
        mode_t expected;
    } cases[] = {
        {022, 0600, 0600}, {022, 0640, 0640}, {077, 0644, 0644}, {022, 0604, 0604},
        {022, -1, 0644},   {077, -1, 0600},   {027, -1, 0640},
    };
    const std::vector<std::string> outputs = {"t.in", "t.out", "t.json"};
    for (const auto& c : cases) {
        temp_dir dir;
        write_file(dir.path / "t.csv", table_csv);
        if (c.earlier >= 0) {
            ASSERT_EQ(run_agreon(dir.path, {"--import", "t.csv", "--json"}).status, 0);
            for (const std::string& output : outputs) fs::permissions(dir.path / output, fs::perms(c.earlier));
        }
        umask_scope mask(c.umask);
        const program_result result = run_agreon(dir.path, {"--import", "t.csv", "--json"});
        EXPECT_EQ(result.status, 0) << result.err;
        for (const std::string& output : outputs) {
            EXPECT_EQ(mode_of(dir.path / output), c.expected) << output << ", umask " << c.umask << ", earlier "
                                                             << c.earlier;
        }
    }
}

// A replaced output keeps the earlier file's owner and group where the user
// may set them (root may set both).
TEST(OutputModes, AReplacedOutputKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    temp_dir dir;
    write_file(dir.path / "data.dat", count_data);
    ASSERT_EQ(run_agreon(dir.path, {"data.dat"}).status, 0);
    ASSERT_EQ(::chown((dir.path / "data.out").c_str(), 4321, 8765), 0);
    ASSERT_EQ(run_agreon(dir.path, {"data.dat"}).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((dir.path / "data.out").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
}

// A direct analysis that replaces a report beside a data file an earlier
// import wrote names that data file on the console (a classic run of it
// would put the earlier report back) and leaves it as it is; a data file
// of the user's, or none, gets no warning.
TEST(OutputNames, AnEarlierImportsDataFileBesideADirectReportIsNamed) {
    // Fewer subjects than a data file needs: analysed directly.
    const std::string few_subjects = "Dr A,Dr B,Dr C\nyes,yes,yes\nyes,no,yes\nno,no,no\n";
    const std::string warning =
        "Warning: the earlier data file 't.in' belongs to an earlier import, not to this report: remove it, as a run "
        "of it would put the earlier report back\r\n";
    const std::string users_data_file = "TITLE: mine\r\nTABLE 2\r\n";
    const struct {
        const char* what;
        bool earlier_import;           // t.in of an import of the 10 subjects first
        std::string users_t_in;        // else this t.in of the user's, when not empty
        std::string table;             // then t.csv is this
        std::vector<std::string> options;
        bool warned;
    } cases[] = {
        {"the table grew out of a data file's limits (here: shrank below them)", true, "", few_subjects, {}, true},
        {"--direct on the same table", true, "", table_csv, {"--direct"}, true},
        {"--direct --json", true, "", table_csv, {"--direct", "--json"}, true},
        {"a user's t.in", false, users_data_file, table_csv, {"--direct"}, false},
        {"no t.in", false, "", few_subjects, {}, false},
        {"an import that writes t.in", true, "", table_csv, {}, false},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        write_file(dir.path / "t.csv", table_csv);
        if (c.earlier_import) {
            ASSERT_EQ(run_agreon(dir.path, {"--import", "t.csv"}).status, 0) << c.what;
        }
        if (!c.users_t_in.empty()) write_file(dir.path / "t.in", c.users_t_in);
        const bool t_in_before = fs::exists(dir.path / "t.in");
        const std::string earlier = t_in_before ? read_file(dir.path / "t.in") : "";
        write_file(dir.path / "t.csv", c.table);
        std::vector<std::string> arguments = {"--import", "t.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_result result = run_agreon(dir.path, arguments);
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.err, c.warned ? warning : "") << c.what;
        EXPECT_TRUE(read_file(dir.path / "t.out").starts_with(title)) << c.what;
        // The earlier data file, the import's or the user's, is left as it was.
        if (c.warned || !c.users_t_in.empty()) {
            EXPECT_EQ(read_file(dir.path / "t.in"), earlier) << c.what;
        }
    }
}

// A pipe at the report's name is refused at once: the run neither waits on
// it nor writes into it.
TEST(OutputNames, APipeAtTheReportsNameIsRefused) {
    temp_dir dir;
    write_file(dir.path / "data.dat", count_data);
    ASSERT_EQ(::mkfifo((dir.path / "data.out").c_str(), 0600), 0);
    const program_result result = run_agreon(dir.path, {"data.dat"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "*** Error ***\r\n-> File 'data.out' exists and is not a report of this program: move it away or name "
              "another output...\r\n*** End ***\r\n");
    EXPECT_EQ(files_other_than(dir.path, {"data.dat", "data.out"}), "");
}

// A table whose name is near the longest a file name may be: the temporary
// names are shortened, the outputs' names are not.
TEST(OutputNames, ATableNameNearTheLimitGivesItsOutputs) {
    temp_dir dir;
    const std::string stem(250, 't');
    write_file(dir.path / (stem + ".csv"), table_csv);
    const program_result result = run_agreon(dir.path, {"--import", stem + ".csv", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(read_file(dir.path / (stem + ".in")).starts_with("Written by agreon --import from "));
    EXPECT_TRUE(read_file(dir.path / (stem + ".out")).starts_with(title));
    EXPECT_TRUE(read_file(dir.path / (stem + ".json")).starts_with("{\"status\":\"ok\""));
    EXPECT_EQ(files_other_than(dir.path, {stem + ".csv", stem + ".in", stem + ".out", stem + ".json"}), "");
}

// A standard output that cannot be written (a full device) fails the run
// once it is done; the report it wrote is kept.
TEST(ConsoleFull, AFullStandardOutputEndsWithStatus1) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    temp_dir dir;
    write_file(dir.path / "data.dat", count_data);
    run_setting setting;
    setting.stdout_path = "/dev/full";
    const program_result result = run_agreon(dir.path, {"data.dat"}, setting);
    EXPECT_EQ(result.status, 1);
    const std::string report = read_file(dir.path / "data.out");
    EXPECT_TRUE(report.starts_with(title));
    EXPECT_NE(report.find("\r\np-value:"), std::string::npos) << report;
    EXPECT_EQ(result.err, "");
}

}  // namespace
