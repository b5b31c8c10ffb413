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

const std::string title = std::string(title_line) + "\r\n";

// What each output may replace: nothing, an empty file or a file of the
// program's; never a user's file, a link, a pipe or a directory.
TEST(JudgeExisting, OnlyTheProgramsOwnFilesMayBeReplaced) {
    temp_dir dir;
    const fs::path p = dir.path / "x";
    using enum existing_file;
    const struct {
        const char* what;
        std::string content;  // the file's bytes
        existing_file report;
        existing_file data_file;
    } files[] = {
        {"an empty file", "", own, own},
        {"a report", title + "\r\nTITLE: A\r\n", own, foreign},
        {"a report of only its title line", title, own, foreign},
        {"the title without its line end", std::string(title_line), foreign, foreign},
        {"the title with a lone LF", std::string(title_line) + "\n", foreign, foreign},
        {"a JSON file", "{\"status\":\"error\",\"message\":\"x\"}\n", own, foreign},
        {"another JSON document", "{\"mine\":1}\n", foreign, foreign},
        {"a data file of an import", "Written by agreon --import from t.csv\r\nTITLE: t\r\n", own, own},
        {"a user's notes", "MY NOTES\n", foreign, foreign},
        {"a hand-written data file", "TITLE: mine\r\nTABLE 2\r\n", foreign, foreign},
    };
    for (const auto& f : files) {
        write_file(p, f.content);
        name_status status;
        EXPECT_EQ(judge_existing(p.string(), output_role::report, status), f.report) << f.what;
        EXPECT_EQ(judge_existing(p.string(), output_role::json, status), f.report) << f.what;
        EXPECT_EQ(judge_existing(p.string(), output_role::data_file, status), f.data_file) << f.what;
    }
    fs::remove(p);
    name_status status;
    EXPECT_EQ(judge_existing(p.string(), output_role::report, status), none);
    // A link is refused even to a report of the program's: it is never written through.
    write_file(dir.path / "old.out", title);
    fs::create_symlink("old.out", p);
    EXPECT_EQ(judge_existing(p.string(), output_role::report, status), foreign);
    fs::remove(p);
    fs::create_symlink("absent", p);
    EXPECT_EQ(judge_existing(p.string(), output_role::report, status), foreign);
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    EXPECT_EQ(judge_existing(p.string(), output_role::report, status), foreign);  // and does not wait on it
    fs::remove(p);
    fs::create_directory(p);
    EXPECT_EQ(judge_existing(p.string(), output_role::report, status), directory);
}

// The temporary file stands beside its target and keeps within the limit
// on a name's length; the target's name is never shortened.
TEST(OutputFile, TemporaryNameBesideTheTargetAndWithinTheLimit) {
    temp_dir dir;
    for (std::size_t length : {1u, 200u, 240u, 255u}) {
        const fs::path target = dir.path / (std::string(length - 1, 'r') + "x");
        output_file f;
        ASSERT_EQ(check_output(f, target.string(), output_role::report), existing_file::none);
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
        {"another run's report appeared", title + "\r\n", commit_result::done},
    };
    for (const auto& c : cases) {
        output_file f;
        ASSERT_EQ(check_output(f, target.string(), output_role::report), existing_file::none);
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
        check_output(f, (dir.path / "x.json").string(), output_role::json);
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
    write_file(target, title + "\r\nan earlier report\r\n");
    ASSERT_EQ(::chown(target.c_str(), user, other_group), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0664), 0);
    // The user replaces it in a process of their own.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(users_group) != 0 || ::setuid(user) != 0) ::_exit(2);
        output_file f;
        if (check_output(f, target.string(), output_role::report) != existing_file::own) ::_exit(3);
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
