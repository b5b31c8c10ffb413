// SPDX-License-Identifier: Apache-2.0
// Replays data files through the fuzz target without libFuzzer, one run
// each (useful under a debugger, and for the regression files in the test
// suite). Exits 0 when every file kept the contract; a broken one aborts.
// No file it writes may grow past 4 MiB (a fault that floods the report ends
// the replay with SIGXFSZ); the test suite bounds its time.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    const struct rlimit file_size = {4ul << 20, 4ul << 20};
    std::signal(SIGXFSZ, SIG_DFL);
    if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }
    std::printf("%d files replayed\n", argc - 1);
    return 0;
}
