// SPDX-License-Identifier: Apache-2.0
// Bad inputs made from the good data files by a fixed-seed generator: every
// run of the real program on them must keep the run contract.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_runner.h"
#include "support/run_contract.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The data files of the examples and of the end-to-end cases.
std::vector<std::string> seed_files() {
    const fs::path root(AGREON_SOURCE_DIR);
    std::vector<fs::path> paths;
    for (const fs::path& dir : {root / "examples", root / "tests" / "e2e"}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (entry.is_regular_file() && !entry.is_symlink() && (ext == ".in" || ext == ".dat")) {
                paths.push_back(entry.path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> seeds;
    for (const auto& p : paths) seeds.push_back(read_file(p));
    return seeds;
}

// A generator whose sequence is the same on every platform.
struct mutator {
    std::mt19937 engine{20261222u};

    std::size_t below(std::size_t n) { return n == 0 ? 0 : engine() % n; }

    std::string foreign_token() {
        static const std::string tokens[] = {
            "abc", "-", "+", "1e5", "0x10", "3a", "--4", "+-", "\xef\xbc\x93", "DATA", "TITLE",
            "99999999999999999999999999", "-32769", "32768", "65536", "-0", "000000000000000000007",
            "\x1a", "\r", "\v", "\f", std::string(1, '\0'), "\t", "\n\n\n", "\r\n", "\x7f", "\xff",
        };
        return tokens[below(std::size(tokens))];
    }

    // One random change of `data`.
    void mutate_once(std::string& data) {
        std::size_t at = below(data.size() + 1);
        switch (below(9)) {
            case 0:  // flip a byte
                if (!data.empty()) data[below(data.size())] ^= static_cast<char>(1 + below(255));
                break;
            case 1:  // cut the file
                data.resize(at);
                break;
            case 2: {  // double a stretch
                std::size_t length = below(std::min<std::size_t>(data.size() - at, 200) + 1);
                data.insert(at, data.substr(at, length));
                break;
            }
            case 3:  // delete bytes
                data.erase(at, below(40) + 1);
                break;
            case 4: {  // delete or double a line
                std::size_t start = data.rfind('\n', at == 0 ? 0 : at - 1);
                start = start == std::string::npos ? 0 : start + 1;
                std::size_t end = data.find('\n', at);
                end = end == std::string::npos ? data.size() : end + 1;
                std::string line = data.substr(start, end - start);
                if (below(2) == 0) {
                    data.erase(start, end - start);
                } else {
                    data.insert(start, line);
                }
                break;
            }
            case 5:  // a foreign token
                data.insert(at, " " + foreign_token() + " ");
                break;
            case 6:  // a huge number
                data.insert(at, " " + std::string(1 + below(40), static_cast<char>('1' + below(9))) + " ");
                break;
            case 7:  // a control byte
                data.insert(at, 1, static_cast<char>(below(32)));
                break;
            default:  // a very long line
                data.insert(at, std::string(1000 + below(100000), static_cast<char>('a' + below(26))) + "\n");
                break;
        }
    }
};

TEST(BadInputs, EveryRunKeepsTheContract) {
    const std::vector<std::string> seeds = seed_files();
    ASSERT_FALSE(seeds.empty());
    constexpr int inputs = 3000;
    mutator gen;
    temp_dir dir;
    const fs::path data_path = dir.path / "data.in";
    const fs::path report_path = dir.path / "data.out";
    int broken = 0;
    for (int i = 0; i < inputs; ++i) {
        std::string data = seeds[gen.below(seeds.size())];
        for (std::size_t changes = 1 + gen.below(3); changes > 0; --changes) gen.mutate_once(data);
        write_file(data_path, data);
        std::error_code ignored;
        fs::remove(report_path, ignored);

        const program_result result = run_agreon(dir.path, {"data.in"});
        if (!result.limit_hit.empty()) {
            // A fault that hangs or floods would do so on every input: stop at the first.
            const fs::path kept = fs::temp_directory_path() / ("agreon-stopped-" + std::to_string(i) + ".in");
            write_file(kept, data);
            ADD_FAILURE() << "input " << i << " stopped by " << result.limit_hit << " (input kept in " << kept << ")";
            break;
        }
        run_outcome outcome;
        outcome.status = result.status;
        outcome.out = result.out;
        outcome.err = result.err;
        outcome.report_name = "data.out";
        if (fs::exists(report_path)) outcome.report = read_file(report_path);
        outcome.data_before = data;
        outcome.data_after = read_file(data_path);
        const std::string problem = check_run_contract(outcome);
        if (!problem.empty()) {
            const fs::path kept = fs::temp_directory_path() / ("agreon-broken-" + std::to_string(i) + ".in");
            write_file(kept, data);
            ADD_FAILURE() << "input " << i << ": " << problem << " (input kept in " << kept << ")";
            if (++broken >= 10) break;
        }
    }
    RecordProperty("inputs", inputs);
    std::printf("%d bad inputs tried\n", inputs);
}

}  // namespace
