// SPDX-License-Identifier: Apache-2.0
#include "base/replace_file.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The files these tests take as the program's own, as a caller names them:
// a report or a data file, which a report may replace, and a data file,
// which a data file may replace.
constexpr std::string_view report_start = "REPORT\r\n";
constexpr std::string_view data_start = "DATA FROM ";
constexpr std::string_view report_replaces[] = {report_start, data_start};
constexpr std::string_view data_file_replaces[] = {data_start};
const own_file_kinds like_report{report_replaces};
const own_file_kinds like_data_file{data_file_replaces};
const std::string report = std::string(report_start) + "the results\r\n";

// What an output may replace: nothing, an empty file or a file that begins
// with one of the starts it is given; never another file, a link, a pipe or
// a directory.
TEST(JudgeExisting, OnlyTheFilesOfTheKindsGivenMayBeReplaced) {
    temp_dir dir;
    const fs::path p = dir.path / "x";
    using enum existing_file;
    const struct {
        const char* what;
        std::string content;  // the file's bytes
        existing_file report;
        existing_file data_file;
        existing_file no_kind;  // for an output given no kind
    } files[] = {
        {"an empty file", "", own, own, own},
        {"a report", report, own, foreign, foreign},
        {"a report of only its first line", std::string(report_start), own, foreign, foreign},
        {"a start cut short", "REPORT\r", foreign, foreign, foreign},
        {"a start with another line end", "REPORT\n", foreign, foreign, foreign},
        {"a data file", "DATA FROM t.csv\r\nTITLE: t\r\n", own, own, foreign},
        {"a start not at the beginning", " DATA FROM t.csv\r\n", foreign, foreign, foreign},
        {"a user's notes", "MY NOTES\n", foreign, foreign, foreign},
    };
    const own_file_kinds no_kind;
    for (const auto& f : files) {
        write_file(p, f.content);
        name_status status;
        EXPECT_EQ(judge_existing(p.string(), like_report, status), f.report) << f.what;
        EXPECT_EQ(judge_existing(p.string(), like_data_file, status), f.data_file) << f.what;
        EXPECT_EQ(judge_existing(p.string(), no_kind, status), f.no_kind) << f.what;
    }
    fs::remove(p);
    name_status status;
    EXPECT_EQ(judge_existing(p.string(), like_report, status), none);
    // A link is refused even to a file of the kinds given: it is never written through.
    write_file(dir.path / "old.out", report);
    fs::create_symlink("old.out", p);
    EXPECT_EQ(judge_existing(p.string(), like_report, status), foreign);
    fs::remove(p);
    fs::create_symlink("absent", p);
    EXPECT_EQ(judge_existing(p.string(), like_report, status), foreign);
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(judge_existing(p.string(), like_report, status), foreign);  // and does not wait on it
    fs::remove(p);
    fs::create_directory(p);
    EXPECT_EQ(judge_existing(p.string(), like_report, status), directory);
}

TEST(FileBeginsWith, TheFirstBytesOfAPlainFile) {
    temp_dir dir;
    const fs::path p = dir.path / "x";
    write_file(p, report);
    EXPECT_TRUE(file_begins_with(p.string(), report_start));
    EXPECT_TRUE(file_begins_with(p.string(), report));
    EXPECT_FALSE(file_begins_with(p.string(), report + "more"));
    EXPECT_FALSE(file_begins_with(p.string(), data_start));
    fs::create_symlink("x", dir.path / "link");
    EXPECT_FALSE(file_begins_with((dir.path / "link").string(), report_start));
    EXPECT_FALSE(file_begins_with((dir.path / "absent").string(), ""));
}

// The temporary file stands beside its target and keeps within the limit
// on a name's length; the target's name is never shortened.
TEST(OutputFile, TemporaryNameBesideTheTargetAndWithinTheLimit) {
    temp_dir dir;
    for (std::size_t length : {1u, 200u, 240u, 255u}) {
        const fs::path target = dir.path / (std::string(length - 1, 'r') + "x");
        output_file f;
        ASSERT_EQ(check_output(f, target.string(), like_report), existing_file::none);
        const int fd = create_output(f);
        ASSERT_GE(fd, 0) << length;
        ::close(fd);
        const fs::path temp(f.temp_name);
        EXPECT_EQ(temp.parent_path(), dir.path);
        EXPECT_LE(temp.filename().string().size(), longest_file_name);
        EXPECT_NE(temp.filename().string().find(".tmp-"), std::string::npos);
        EXPECT_EQ(commit_output(f), commit_result::done);
        EXPECT_TRUE(fs::exists(target)) << length;
        EXPECT_FALSE(fs::exists(temp));
        fs::remove(target);
    }
}

// What has the target's name at the rename is judged again: a file that
// appeared since the check is kept unless the program wrote it.
TEST(OutputFile, ANameTakenDuringTheRunIsJudgedAgain) {
    temp_dir dir;
    const fs::path target = dir.path / "x.out";
    const struct {
        const char* what;
        std::string appeared;  // empty: nothing appears
        commit_result result;
    } cases[] = {
        {"nothing appeared", "", commit_result::done},
        {"a user's file appeared", "MINE\n", commit_result::taken},
        {"another run's report appeared", report, commit_result::done},
    };
    for (const auto& c : cases) {
        output_file f;
        ASSERT_EQ(check_output(f, target.string(), like_report), existing_file::none);
        const int fd = create_output(f);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "NEW", 3), 3);
        ::close(fd);
        if (!c.appeared.empty()) write_file(target, c.appeared);
        const std::string temp = f.temp_name;
        EXPECT_EQ(commit_output(f), c.result) << c.what;
        EXPECT_EQ(read_file(target), c.result == commit_result::done ? "NEW" : c.appeared) << c.what;
        EXPECT_FALSE(fs::exists(temp)) << c.what;
        fs::remove(target);
    }
}

TEST(OutputFile, DiscardedOrDestroyedLeavesNoTemporaryFile) {
    temp_dir dir;
    std::string temp;
    {
        output_file f;
        check_output(f, (dir.path / "x.json").string(), like_report);
        const int fd = create_output(f);
        ASSERT_GE(fd, 0);
        ::close(fd);
        temp = f.temp_name;
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A user who replaces an output whose group is not one of theirs cannot
// keep that group: the new file's group then gets no access, so that the
// earlier group's permissions do not pass to the user's own group.
TEST(OutputFile, AGroupThatCannotBeKeptGetsNoAccess) {
    if (::geteuid() != 0) GTEST_SKIP() << "root makes the files of another user and group";
    constexpr uid_t user = 4321;
    constexpr gid_t users_group = 4321;
    constexpr gid_t other_group = 8765;
    temp_dir dir;
    fs::permissions(dir.path, fs::perms::all);
    const fs::path target = dir.path / "x.out";
    write_file(target, report);
    ASSERT_EQ(::chown(target.c_str(), user, other_group), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    // The user replaces it in a process of their own.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(users_group) != 0 || ::setuid(user) != 0) ::_exit(2);
        output_file f;
        if (check_output(f, target.string(), like_report) != existing_file::own) ::_exit(3);
        const int fd = create_output(f);
        if (fd < 0) ::_exit(4);
        struct stat status {};
        const bool as_meant = ::fstat(fd, &status) == 0 && status.st_gid == users_group &&
                              (status.st_mode & 07777) == 0604 && status.st_uid == user;
        ::close(fd);
        ::_exit(as_meant ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not owner 4321, group 4321 and mode 0604; 2 to 4: the set-up failed";
}

}  // namespace
