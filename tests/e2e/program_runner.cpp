// SPDX-License-Identifier: Apache-2.0
#include "e2e/program_runner.h"

#include "support/test_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

temp_dir::temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "agreon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

namespace {

// A descriptor for a pipe whose read end is already closed.
int pipe_without_reader() {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    return ends[1];
}

// Waits for the child `pid` to end, at most `seconds`. True with its wait
// status in `status` when it ended; false when the time ran out.
bool wait_with_deadline(pid_t pid, int seconds, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A pidfd, where the kernel has them, wakes the wait the moment the child
    // ends; elsewhere the wait polls.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) break;
        if (ended < 0 && errno != EINTR) {
            status = -1;  // lost: neither an exit nor a signal
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            if (handle >= 0) ::close(handle);
            return false;
        }
        if (handle >= 0) {
            // The pidfd becomes readable when the child ends.
            pollfd watch{handle, POLLIN, 0};
            ::poll(&watch, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
            pause = std::min(pause * 2, std::chrono::microseconds(5000));
        }
    }
    if (handle >= 0) ::close(handle);
    return true;
}

std::string command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
    return line;
}

// The words that start the program of `setting`, before its arguments.
std::vector<std::string> program_command(const run_setting& setting) {
    if (!setting.program.empty()) return {setting.program};
    const char* foreign = std::getenv("AGREON_TEST_PROGRAM");
    if (foreign == nullptr || *foreign == '\0') return {AGREON_PROGRAM};
    const char* prefix_words = std::getenv("AGREON_TEST_PREFIX");
    std::istringstream prefix(prefix_words != nullptr ? prefix_words : "");
    std::vector<std::string> words;
    for (std::string word; prefix >> word;) words.push_back(word);
    // The run starts in the case's directory: a relative name would miss.
    words.push_back(fs::absolute(foreign).string());
    return words;
}

}  // namespace

started_program start_agreon(const fs::path& dir, const std::vector<std::string>& arguments,
                              const run_setting& setting) {
    started_program started;
    started.console = std::make_unique<temp_dir>();
    started.setting = setting;
    const fs::path out_path = started.console->path / "stdout";
    const fs::path err_path = started.console->path / "stderr";
    started.words = program_command(setting);
    started.words.insert(started.words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> words = started.words;
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that a kill at the time limit also reaches
        // whatever the program started.
        ::setpgid(0, 0);
        // The test process may ignore SIGPIPE or others; the program starts
        // with the defaults, and a write past the size limit ends it with
        // SIGXFSZ unless it ignores that itself.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
        for (int signal_number : setting.ignored_signals) ::signal(signal_number, SIG_IGN);
        sigset_t none_blocked;
        sigemptyset(&none_blocked);
        ::sigprocmask(SIG_SETMASK, &none_blocked, nullptr);
        const char* out_name = setting.stdout_path.empty() ? out_path.c_str() : setting.stdout_path.c_str();
        int out = setting.stdout_gone ? pipe_without_reader() : ::open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = setting.stderr_gone ? pipe_without_reader()
                                      : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (setting.address_space > 0) {
            const struct rlimit limit = {setting.address_space, setting.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        }
        const struct rlimit file_size = {setting.file_size_limit, setting.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) ::_exit(125);
        int none = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(none, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) ADD_FAILURE() << "cannot start " << command_line(started.words) << ": fork failed";
    started.pid = pid;
    started.dir = dir;
    return started;
}

program_result finish_agreon(started_program& started) {
    program_result result;
    if (started.pid <= 0) return result;
    int status = 0;
    const pid_t pid = started.pid;
    started.pid = -1;
    if (!wait_with_deadline(pid, started.setting.time_limit_seconds, status)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.limit_hit = "the time limit of " + std::to_string(started.setting.time_limit_seconds) + " s";
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        result.limit_hit = "the file-size limit of " + std::to_string(started.setting.file_size_limit) + " bytes";
    }
    if (!result.limit_hit.empty()) {
        ADD_FAILURE() << command_line(started.words) << " (in " << started.dir.string() << ") was stopped by "
                      << result.limit_hit;
    }
    result.out = read_file(started.console->path / "stdout");
    result.err = read_file(started.console->path / "stderr");
    return result;
}

program_result run_agreon(const fs::path& dir, const std::vector<std::string>& arguments,
                          const run_setting& setting) {
    started_program started = start_agreon(dir, arguments, setting);
    return finish_agreon(started);
}
