// SPDX-License-Identifier: Apache-2.0
// A stand-in for a faulty program, for the runner's own test:
//   runner_probe sleep         never ends
//   runner_probe write N       writes N bytes to probe.out and exits 0
//   runner_probe print N       writes N bytes to the standard output and exits 0
//   runner_probe exit N        exits with status N

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int write_bytes(std::FILE* to, long count) {
    const std::string chunk(1024, 'x');
    for (long left = count; left > 0;) {
        const long now = left < 1024 ? left : 1024;
        if (std::fwrite(chunk.data(), 1, static_cast<std::size_t>(now), to) != static_cast<std::size_t>(now)) return 2;
        left -= now;
    }
    return std::fflush(to) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const long number = argc > 2 ? std::atol(argv[2]) : 0;
    if (what == "sleep") {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (what == "write") {
        std::FILE* out = std::fopen("probe.out", "wb");
        if (out == nullptr) return 2;
        const int status = write_bytes(out, number);
        return std::fclose(out) == 0 ? status : 2;
    }
    if (what == "print") return write_bytes(stdout, number);
    if (what == "exit") return static_cast<int>(number);
    return 2;
}
