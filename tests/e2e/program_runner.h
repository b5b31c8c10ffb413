// SPDX-License-Identifier: Apache-2.0
// Running the built agreon program as a separate process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view title_line =
    "Agreon Kappa V1.0 - many-rater agreement on nominal scales";

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of its scope.
struct temp_dir {
    std::filesystem::path path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

struct program_result {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;  // the standard output
    std::string err;  // the error stream
    std::string limit_hit;  // which limit stopped the run, empty when none did
};

// How the program's process is set up, beyond its arguments.
struct run_setting {
    // The program to run; empty for the program under test: the built agreon,
    // or the program that the environment variable AGREON_TEST_PROGRAM names
    // (a cross build), started through the blank-separated words of
    // AGREON_TEST_PREFIX when that is set (an emulator such as wine).
    std::string program;
    bool stdout_gone = false;   // the standard output is a pipe nobody reads
    std::string stdout_path;    // otherwise this file (a device such as /dev/full), when not empty
    bool stderr_gone = false;   // the same for the error stream
    unsigned long address_space = 0;  // a limit on its memory in bytes, 0 for none
    // The program starts with every signal at its default action and none
    // blocked, as from a terminal, except these, which it finds ignored (as
    // under nohup or in a background job).
    std::vector<int> ignored_signals;
    // Every run is bounded, so that a fault that loops fails its test instead
    // of hanging it or filling the disk.
    int time_limit_seconds = 10;            // killed (with its process group) after this
    unsigned long file_size_limit = 4ul << 20;  // no file it writes may grow past this
};

// Runs the program with `arguments` in the directory `dir`. A run stopped
// by a limit fails the current test with a message that names the limit.
program_result run_agreon(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                          const run_setting& setting = {});

// A run started and not yet waited for.
struct started_program {
    pid_t pid = -1;
    std::unique_ptr<temp_dir> console;  // where its standard output and error stream go
    run_setting setting;
    std::vector<std::string> words;     // the command line
    std::filesystem::path dir;
};

// Starts the program as run_agreon does, without waiting for it.
started_program start_agreon(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                             const run_setting& setting = {});
// Waits for a started run (within its time limit) and gives its result.
program_result finish_agreon(started_program& started);
