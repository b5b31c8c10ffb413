// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: one whole run of the program on arbitrary data file
// contents, through the same entry function as the program's main, on a
// file in a private temporary directory. After every input the run must
// keep its contract (see tests/support/run_contract.h); when it does not,
// the input is failed by aborting.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/program_flow.h"
#include "support/run_contract.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The private directory of this process, made at the first input and
// removed at the end. Its name holds no ".", so the report is data.out.
struct private_dir {
    fs::path path;
    private_dir() {
        char pattern[] = "/tmp/agreon-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        path = pattern;
    }
    ~private_dir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& work_dir() {
    static const private_dir dir;
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path data_path = work_dir() / "data.in";
    const fs::path report_path = work_dir() / "data.out";
    std::error_code ignored;
    fs::remove(report_path, ignored);
    run_outcome outcome;
    outcome.data_before.assign(reinterpret_cast<const char*>(data), size);
    write_file(data_path, outcome.data_before);
    const std::string argument = data_path.string();
    const char* argv[] = {"agreon", argument.c_str(), nullptr};
    console con;
    con.out = memory_output();
    con.err = memory_output();
    outcome.status = run_program(2, argv, con);
    outcome.out = pending_text(con.out);
    outcome.err = pending_text(con.err);
    outcome.report_name = report_path.string();
    if (fs::exists(report_path)) outcome.report = read_file(report_path);
    outcome.data_after = read_file(data_path);
    const std::string broken = check_run_contract(outcome);
    if (!broken.empty()) {
        std::fprintf(stderr, "contract broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
