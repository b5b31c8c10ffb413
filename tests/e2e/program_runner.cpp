// SPDX-License-Identifier: Apache-2.0
#include "e2e/program_runner.h"

#include "support/test_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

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

}  // namespace

program_result run_agreon(const fs::path& dir, const std::vector<std::string>& arguments,
                          const run_setting& setting) {
    temp_dir console;
    const fs::path out_path = console.path / "stdout";
    const fs::path err_path = console.path / "stderr";
    std::vector<std::string> words{setting.program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        // The test process may ignore SIGPIPE; the program starts with the default.
        ::signal(SIGPIPE, SIG_DFL);
        int out = setting.stdout_gone ? pipe_without_reader()
                                      : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = setting.stderr_gone ? pipe_without_reader()
                                      : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (setting.address_space > 0) {
            const struct rlimit limit = {setting.address_space, setting.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        }
        int none = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || none < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::dup2(none, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    program_result result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}
