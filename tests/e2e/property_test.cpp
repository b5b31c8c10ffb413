// SPDX-License-Identifier: Apache-2.0
// Bad inputs made from the good data files by a fixed-seed generator: every
// run of the real program on them must keep the run contract.

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/json_check.h"
#include "e2e/program_runner.h"
#include "support/run_contract.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// With AGREON_PROPERTY_CORPUS=DIR every run of these tests is also kept in
// DIR, so that other builds can be run over the same generated inputs
// (tests/cross/compare-before): DIR/<suite>.<test>/<n>/files holds the run's
// directory as the run finds it, DIR/<suite>.<test>/<n>/arguments its
// arguments, one a line. The tests run and check the same with it or without.
program_result run_recorded(const fs::path& dir, const std::vector<std::string>& arguments) {
    const char* corpus = std::getenv("AGREON_PROPERTY_CORPUS");
    if (corpus != nullptr && *corpus != '\0') {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test_name = std::string(test->test_suite_name()) + "." + test->name();
        static std::map<std::string, int> runs_of_test;
        char number[16];
        std::snprintf(number, sizeof number, "%05d", runs_of_test[test_name]++);
        const fs::path run = fs::path(corpus) / test_name / number;
        fs::remove_all(run);
        fs::create_directories(run);
        fs::copy(dir, run / "files", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::string lines;
        for (const std::string& a : arguments) lines += a + "\n";
        write_file(run / "arguments", lines);
    }
    return run_agreon(dir, arguments);
}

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
    const std::string bystander = "a file of the user's beside the data file\n";
    write_file(dir.path / "notes.txt", bystander);
    int broken = 0;
    for (int i = 0; i < inputs; ++i) {
        std::string data = seeds[gen.below(seeds.size())];
        for (std::size_t changes = 1 + gen.below(3); changes > 0; --changes) gen.mutate_once(data);
        write_file(data_path, data);
        std::error_code ignored;
        fs::remove(report_path, ignored);

        const program_result result = run_recorded(dir.path, {"data.in"});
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
        std::string problem = check_run_contract(outcome);
        // Nothing but the report is made, no temporary file is left, and a
        // file beside them is kept.
        if (const std::string others = files_other_than(dir.path, {"data.in", "data.out", "notes.txt"}); !others.empty()) {
            problem += " left behind:" + others;
        }
        if (read_file(dir.path / "notes.txt") != bystander) problem += " notes.txt changed";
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

// The bad inputs once more, each run plain and with --ci --json: the same
// console and status, the same report up to the end of the plain one (then
// the interval section, after a completed run), and a JSON file that
// parses, says "ok" exactly when the run completed, holds the error's
// message otherwise, and holds the numbers of its report.
TEST(BadInputs, IntervalsAndJsonChangeNothingOfTheClassicRun) {
    const std::vector<std::string> seeds = seed_files();
    ASSERT_FALSE(seeds.empty());
    constexpr int inputs = 500;
    mutator gen;
    temp_dir dir;
    const fs::path data_path = dir.path / "data.in";
    const fs::path report_path = dir.path / "data.out";
    const fs::path json_path = dir.path / "data.json";
    int broken = 0;
    for (int i = 0; i < inputs && broken < 10; ++i) {
        std::string data = seeds[gen.below(seeds.size())];
        for (std::size_t changes = gen.below(3); changes > 0; --changes) gen.mutate_once(data);
        write_file(data_path, data);
        std::error_code ignored;
        fs::remove(report_path, ignored);
        fs::remove(json_path, ignored);
        const program_result plain = run_recorded(dir.path, {"data.in"});
        const std::string plain_report = read_file(report_path);
        fs::remove(report_path, ignored);
        // Every other input with --per-rater and a benchmark scale as well.
        std::vector<std::string> extended_arguments = {"--ci", "--json", "data.in"};
        if (i % 2 == 1) extended_arguments.insert(extended_arguments.begin(), {"--per-rater", "--benchmark", "altman"});
        // Every third with the subject bootstrap, a small B.
        if (i % 3 == 0) extended_arguments.insert(extended_arguments.begin(), {"--bootstrap", "200", "--seed", "3"});
        const program_result extended = run_recorded(dir.path, extended_arguments);
        const std::string report = read_file(report_path);
        const std::string json = read_file(json_path);
        std::string problem;
        if (!plain.limit_hit.empty() || !extended.limit_hit.empty()) {
            problem = "stopped by a limit";
        } else if (plain.status != extended.status || plain.out != extended.out || plain.err != extended.err) {
            problem = "the console or the status differ";
        } else if (report.compare(0, plain_report.size(), plain_report) != 0) {
            problem = "the classic report differs";
        } else if (plain.status == 0 && report.compare(plain_report.size(), 30, "*** Confidence intervals ***\r\n") != 0) {
            problem = "no interval section after the results";
        } else if (plain.status != 0 && report.size() != plain_report.size()) {
            problem = "a failed run's report goes on";
        } else if (problem = check_run_json(json, plain.status, plain.err, report); !problem.empty()) {
            problem = "data.json: " + problem;
        } else if (read_file(data_path) != data) {
            problem = "the data file changed";
        } else if (const std::string others = files_other_than(dir.path, {"data.in", "data.out", "data.json"});
                   !others.empty()) {
            problem = "left behind:" + others;
        }
        if (!problem.empty()) {
            const fs::path kept = fs::temp_directory_path() / ("agreon-json-broken-" + std::to_string(i) + ".in");
            write_file(kept, data);
            ADD_FAILURE() << "input " << i << ": " << problem << " (input kept in " << kept << ")";
            ++broken;
        }
    }
}

// ---- Tables of raw ratings through --import.

// A table made by the generator, with what it holds.
struct made_table {
    std::string bytes;
    std::vector<std::string> arguments;  // after "--import ratings.csv"
    // The subjects with a rating, in the order of the data file: for each,
    // how many ratings each label got.
    std::vector<std::map<std::string, int>> subjects;
    std::set<std::string> labels;
    bool error_expected = false;  // the import ends with a message of its own
    bool direct_expected = false;  // the table fits no data file
};

// A random table in either layout, with its quoting, delimiter, line ends,
// byte-order mark, header and missing markers drawn at random.
made_table make_table(mutator& gen) {
    static const std::vector<std::string> label_pool = {
        "yes", "no", "maybe", "anxiety", "a b", "x,y", "say \"hi\"", "\xc3\xa9moi", " padded ", "1", "2", "10", "-3", "01",
    };
    made_table t;
    const bool long_layout = gen.below(3) == 0;
    const char delimiter = ",;\t"[gen.below(3)];
    const std::string line_end = std::vector<std::string>{"\n", "\r\n", "\r"}[gen.below(3)];
    const bool header = gen.below(4) != 0;
    const bool with_id = !long_layout && gen.below(2) == 0;
    const bool quote_all = gen.below(3) == 0;
    const std::size_t subjects = 8 + gen.below(30);
    const std::size_t raters = gen.below(4) == 0 ? 26 + gen.below(5) : 2 + gen.below(5);
    // The labels: all numbers or a mix; a few of them.
    std::vector<std::string> labels;
    const bool numeric = gen.below(3) == 0;
    for (std::size_t n = 1 + gen.below(4); labels.size() < n;) {
        const std::string& l = label_pool[numeric ? 9 + gen.below(5) : gen.below(label_pool.size())];
        if (std::find(labels.begin(), labels.end(), l) == labels.end()) labels.push_back(l);
    }
    // Missing markers: the default ones or ones of --missing.
    std::vector<std::string> markers = {"", "NA", "N/A", "NaN", "."};
    if (gen.below(4) == 0) {
        markers = {"", "-", "??"};
        t.arguments = {"--missing", "-", "--missing=??"};
    }
    if (long_layout) t.arguments.push_back("--long");
    if (!header) t.arguments.push_back("--no-header");
    // A header said to be one: the first row is never judged then.
    if (header && gen.below(3) == 0) t.arguments.push_back("--header");
    if (with_id) t.arguments.insert(t.arguments.end(), {"--id", header ? "id" : "1"});
    if (gen.below(4) == 0) t.arguments.insert(t.arguments.end(), {"--delimiter", delimiter == '\t' ? "tab" : std::string(1, delimiter)});

    const auto cell = [&](const std::string& text) {
        // Quoted also when it holds another delimiter, which could win the
        // count of the first line (the rule is a guess, comma on a tie).
        const bool needs = text.find_first_of("\"\r\n ,;\t") != std::string::npos;
        if (!needs && !(quote_all && gen.below(2) == 0)) return (gen.below(4) == 0 ? " " : "") + text;
        std::string q = "\"";
        for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const auto row = [&](const std::vector<std::string>& cells) {
        std::string r;
        for (std::size_t i = 0; i < cells.size(); ++i) r += (i ? std::string(1, delimiter) : "") + cell(cells[i]);
        return r + line_end;
    };
    // ratings[s][r]: the label index, or -1 for none
    std::vector<std::vector<int>> ratings(subjects, std::vector<int>(raters, -1));
    const std::size_t per_subject = raters > 25 ? 2 + gen.below(3) : raters;
    for (auto& r : ratings) {
        for (std::size_t k = 0; k < per_subject; ++k) {
            const std::size_t who = per_subject == raters ? k : gen.below(raters);
            r[who] = gen.below(5) == 0 ? -1 : static_cast<int>(gen.below(labels.size()));
        }
    }
    if (gen.below(3) == 0) ratings[gen.below(subjects)].assign(raters, -1);  // a subject left out
    const auto missing = [&] { return markers[gen.below(markers.size())]; };
    if (gen.below(3) == 0) t.bytes = "\xef\xbb\xbf";
    std::vector<std::size_t> order;  // the subjects in the data file's order
    if (!long_layout) {
        if (header) {
            std::vector<std::string> names;
            if (with_id) names.push_back("id");
            for (std::size_t k = 0; k < raters; ++k) names.push_back("rater " + std::to_string(k + 1));
            t.bytes += row(names);
        }
        for (std::size_t s = 0; s < subjects; ++s) {
            std::vector<std::string> cells;
            if (with_id) cells.push_back("S-" + std::to_string(s));
            for (int v : ratings[s]) cells.push_back(v < 0 ? missing() : labels[static_cast<std::size_t>(v)]);
            t.bytes += row(cells);
            order.push_back(s);
        }
    } else {
        if (header) t.bytes += row({"subject", "rater", "category"});
        std::vector<std::array<std::size_t, 2>> pairs;
        for (std::size_t s = 0; s < subjects; ++s) {
            for (std::size_t k = 0; k < raters; ++k) {
                if (ratings[s][k] >= 0 || gen.below(8) == 0) pairs.push_back({s, k});
            }
        }
        std::shuffle(pairs.begin(), pairs.end(), gen.engine);
        for (const auto& [s, k] : pairs) {
            const int v = ratings[s][k];
            t.bytes += row({"subj " + std::to_string(s), "r" + std::to_string(k), v < 0 ? missing() : labels[static_cast<std::size_t>(v)]});
            if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
        }
    }
    int most = 0;
    for (std::size_t s : order) {
        std::map<std::string, int> counts;
        int n = 0;
        for (int v : ratings[s]) {
            if (v >= 0) {
                ++counts[labels[static_cast<std::size_t>(v)]];
                t.labels.insert(labels[static_cast<std::size_t>(v)]);
                ++n;
            }
        }
        most = std::max(most, n);
        if (n > 0) t.subjects.push_back(counts);
    }
    // Fewer than 10 subjects fit no data file: such a table is analysed
    // directly, and fails there only as the classic run would.
    t.error_expected = t.subjects.empty() || t.labels.size() < 2 || (most < 2 && (raters > 25 || t.subjects.size() < 10));
    t.direct_expected = !t.error_expected && t.subjects.size() < 10;
    return t;
}

// The ratings of each subject of a data file an import wrote, by label, as
// its comment lines name the categories; empty when it cannot be read so.
std::vector<std::map<std::string, int>> read_back(const std::string& data) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find("\r\n", at);
        if (end == std::string::npos) return {};
        lines.push_back(data.substr(at, end - at));
        at = end + 2;
    }
    std::map<int, std::string> category;
    std::size_t i = 0;
    for (; i < lines.size() && !lines[i].starts_with("TITLE: "); ++i) {
        int n = 0;
        char eq = 0;
        if (std::sscanf(lines[i].c_str(), "Category %d %c", &n, &eq) == 2 && eq == '=') {
            category[n] = lines[i].substr(lines[i].find(" = ") + 3);
        }
    }
    int table = 0, categories = 0, raters = 0, subjects = 0;
    if (i + 6 > lines.size() || std::sscanf(lines[i + 1].c_str(), "TABLE %d", &table) != 1 ||
        std::sscanf(lines[i + 2].c_str(), "CATEGORIES %d", &categories) != 1 ||
        std::sscanf(lines[i + 3].c_str(), "RATERS %d", &raters) != 1 ||
        std::sscanf(lines[i + 4].c_str(), "SUBJECTS %d", &subjects) != 1 || lines[i + 5] != "DATA" ||
        static_cast<int>(category.size()) != categories || lines.size() != i + 6 + static_cast<std::size_t>(subjects)) {
        return {};
    }
    std::vector<std::map<std::string, int>> out;
    for (std::size_t r = i + 6; r < lines.size(); ++r) {
        std::istringstream numbers(lines[r]);
        std::map<std::string, int> counts;
        std::vector<int> row;
        for (int v; numbers >> v;) row.push_back(v);
        if (table == 3 && static_cast<int>(row.size()) == raters) {
            for (int v : row) {
                if (v > 0) ++counts[category[v]];
            }
        } else if (table == 2 && static_cast<int>(row.size()) == categories) {
            for (int c = 0; c < categories; ++c) {
                if (row[static_cast<std::size_t>(c)] > 0) counts[category[c + 1]] += row[static_cast<std::size_t>(c)];
            }
        } else {
            return {};
        }
        out.push_back(counts);
    }
    return out;
}

// The ratings per category in a report's totals section, by label.
std::map<std::string, int> report_totals(const std::string& report, const std::string& data) {
    std::map<std::string, int> totals;
    const std::size_t start = report.find("\r\nCategory  Ratings\r\n");
    const std::size_t end = report.find("\r\nTotal ", start);
    if (start == std::string::npos || end == std::string::npos) return totals;
    for (std::size_t at = report.find("\r\n  # ", start); at < end; at = report.find("\r\n  # ", at + 2)) {
        int n = 0, count = 0;
        if (std::sscanf(report.c_str() + at + 2, "  # %d %d", &n, &count) != 2) continue;
        const std::string tag = "Category " + std::to_string(n) + " = ";
        const std::size_t line = data.find(tag);
        if (line == std::string::npos || count == 0) continue;
        totals[data.substr(line + tag.size(), data.find("\r\n", line) - line - tag.size())] += count;
    }
    return totals;
}

// Every table of the generator, and every mutation of one, ends either in
// the import's own error block with no data file and no report, or in a data
// file that reads back (through its comment lines) to the ratings of the
// table, whose report counts the same ratings per category; nothing is
// written outside the run's directory and no temporary file is left.
TEST(ImportedTables, ReadBackToTheirRatingsOrFailWithNoFile) {
    mutator gen;
    temp_dir dir;
    const fs::path run_dir = dir.path / "run";
    int broken = 0;
    int written = 0;
    int count_form = 0;
    int directs = 0;
    constexpr int tables = 700;
    for (int i = 0; i < tables && broken < 10; ++i) {
        made_table t = make_table(gen);
        const bool mutated = i % 3 == 2;
        if (mutated) {
            for (std::size_t changes = 1 + gen.below(3); changes > 0; --changes) gen.mutate_once(t.bytes);
        }
        fs::remove_all(run_dir);
        fs::create_directory(run_dir);
        write_file(run_dir / "ratings.csv", t.bytes);
        std::vector<std::string> arguments = {"--import", "ratings.csv"};
        arguments.insert(arguments.end(), t.arguments.begin(), t.arguments.end());
        const program_result result = run_recorded(run_dir, arguments);
        // The runner has failed the test; a fault that hangs would hang every table.
        if (!result.limit_hit.empty()) break;

        run_outcome outcome;
        outcome.import = true;
        outcome.status = result.status;
        outcome.out = result.out;
        outcome.err = result.err;
        outcome.report_name = "ratings.out";
        if (fs::exists(run_dir / "ratings.out")) outcome.report = read_file(run_dir / "ratings.out");
        if (fs::exists(run_dir / "ratings.in")) outcome.written_data = read_file(run_dir / "ratings.in");
        outcome.data_before = t.bytes;
        outcome.data_after = read_file(run_dir / "ratings.csv");
        std::string problem = check_run_contract(outcome);
        if (outcome.written_data) {
            ++written;
            count_form += outcome.written_data->find("\r\nTABLE 2\r\n") != std::string::npos;
        }
        for (const auto& entry : fs::directory_iterator(dir.path)) {
            if (entry.path() != run_dir) problem += " a file outside the run's directory: " + entry.path().string();
        }
        for (const auto& entry : fs::directory_iterator(run_dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "ratings.csv" && name != "ratings.in" && name != "ratings.out") problem += " left behind: " + name;
        }
        const bool direct = outcome.report && outcome.report->find("\r\nAnalysed directly: ") != std::string::npos;
        directs += direct;
        if (problem.empty() && direct && !mutated && !t.direct_expected) problem = "a direct analysis of a table that fits";
        if (problem.empty() && !direct && result.status == 0 && !mutated && t.direct_expected) {
            problem = "a data file for a table that fits none";
        }
        if (problem.empty() && outcome.written_data && !mutated) {
            if (t.error_expected) problem = "a data file where a limit is not met";
            if (read_back(*outcome.written_data) != t.subjects) problem = "the data file does not read back to the table";
        }
        if (problem.empty() && !outcome.written_data && !direct && !mutated && !t.error_expected) {
            problem = "no data file for a good table: " + result.err;
        }
        if (problem.empty() && outcome.written_data && outcome.report &&
            outcome.report->find("\r\nTotal ") != std::string::npos) {
            std::map<std::string, int> from_data;
            for (const auto& subject : read_back(*outcome.written_data)) {
                for (const auto& [label, n] : subject) from_data[label] += n;
            }
            if (report_totals(*outcome.report, *outcome.written_data) != from_data) {
                problem = "the report's totals are not the data file's";
            }
        }
        if (!problem.empty()) {
            const fs::path kept = fs::temp_directory_path() / ("agreon-broken-table-" + std::to_string(i) + ".csv");
            write_file(kept, t.bytes);
            std::string args;
            for (const auto& a : arguments) args += " " + a;
            ADD_FAILURE() << "table " << i << ":" << args << ": " << problem << " (table kept in " << kept << ")";
            ++broken;
        }
    }
    std::printf("%d tables imported: %d data files written, %d of them in the count form; %d analysed directly\n",
                tables, written, count_form, directs);
    EXPECT_GT(count_form, 0);
    EXPECT_GT(written, tables / 3);
    EXPECT_GT(directs, 0);
}


// The rows of a table (after its first line when it has a header) in
// another order drawn by `gen`; false when it has too few rows. (The
// generator's labels hold no line end, so each line is a row.)
bool shuffled_rows(mutator& gen, std::string bytes, bool header, std::string& out) {
    const std::string bom = "\xef\xbb\xbf";
    const bool with_bom = bytes.starts_with(bom);
    if (with_bom) bytes.erase(0, bom.size());
    const std::string end = bytes.find("\r\n") != std::string::npos ? "\r\n"
                            : bytes.find('\r') != std::string::npos ? "\r"
                                                                    : "\n";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t stop = bytes.find(end, at);
        stop = stop == std::string::npos ? bytes.size() : stop + end.size();
        lines.push_back(bytes.substr(at, stop - at));
        at = stop;
    }
    if (lines.size() < 3 || !lines.back().ends_with(end)) return false;
    std::shuffle(lines.begin() + (header ? 1 : 0), lines.end(), gen.engine);
    out = with_bom ? bom : "";
    for (const std::string& line : lines) out += line;
    return true;
}

// The figures that the results section prints of a JSON document: every
// kappa, null standard error and critical ratio, Po and Pe, each with
// three decimals, in a list.
std::vector<double> printed_figures(const nlohmann::json& doc) {
    std::vector<double> figures;
    for (const auto& c : doc["category"]) {
        for (const char* key : {"kappa", "se0", "z"}) figures.push_back(c[key].get<double>());
    }
    for (const char* key : {"po", "pe", "kappa", "se0", "z"}) figures.push_back(doc["overall"][key].get<double>());
    return figures;
}

// A direct analysis gives the same bytes for the same table in any row
// order, and the figures of the classic run wherever both apply: to the
// third decimal, except where the classic run's 32-bit stores move that
// decimal by one (counted and printed).
TEST(DirectAnalysis, RowOrderChangesNoByteAndFiguresAgreeWithTheClassicRun) {
    mutator gen;
    temp_dir dir;
    int compared = 0;
    int figures = 0;
    int moved = 0;
    int shuffles = 0;
    constexpr int tables = 300;
    for (int i = 0; i < tables; ++i) {
        const made_table t = make_table(gen);
        if (t.error_expected || t.direct_expected) continue;
        const bool header = std::find(t.arguments.begin(), t.arguments.end(), "--no-header") == t.arguments.end();
        const auto run = [&](const std::string& name, const std::string& bytes, bool direct) {
            const fs::path run_dir = dir.path / name;
            fs::remove_all(run_dir);
            fs::create_directory(run_dir);
            write_file(run_dir / "ratings.csv", bytes);
            std::vector<std::string> arguments = {"--import", "ratings.csv", "--json", "--ci", "--per-rater"};
            if (i % 3 == 0) arguments.insert(arguments.end(), {"--benchmark", "landis-koch"});
            if (i % 4 == 1) arguments.insert(arguments.end(), {"--bootstrap", "200"});
            arguments.insert(arguments.end(), t.arguments.begin(), t.arguments.end());
            if (direct) arguments.push_back("--direct");
            const program_result result = run_recorded(run_dir, arguments);
            std::string report;
            std::string json;
            if (fs::exists(run_dir / "ratings.out")) report = read_file(run_dir / "ratings.out");
            if (fs::exists(run_dir / "ratings.json")) json = read_file(run_dir / "ratings.json");
            return std::tuple(result.status, report, json);
        };
        const auto [classic_status, classic_report, classic_json] = run("classic", t.bytes, false);
        const auto [direct_status, direct_report, direct_json] = run("direct", t.bytes, true);
        // The classic run may find a kappa undefined that double precision defines.
        if (classic_status != 0) {
            EXPECT_TRUE(classic_report.find("Kappa undefined for these data") != std::string::npos ||
                        direct_status != 0)
                << "table " << i << ": the classic run failed, the direct analysis did not";
            continue;
        }
        ASSERT_EQ(direct_status, 0) << "table " << i << ":\n" << t.bytes;
        const nlohmann::json classic = nlohmann::json::parse(classic_json);
        const nlohmann::json direct = nlohmann::json::parse(direct_json);
        EXPECT_EQ(direct["analysis"], "direct");
        const std::vector<double> a = printed_figures(classic);
        const std::vector<double> b = printed_figures(direct);
        ASSERT_EQ(a.size(), b.size());
        ++compared;
        for (std::size_t f = 0; f < a.size(); ++f) {
            char x[32];
            char y[32];
            std::snprintf(x, sizeof x, "%.3f", a[f]);
            std::snprintf(y, sizeof y, "%.3f", b[f]);
            ++figures;
            if (std::string(x) == y) continue;
            ++moved;
            EXPECT_LE(std::fabs(std::stod(x) - std::stod(y)), 0.0011) << "table " << i << ": " << x << " and " << y;
            EXPECT_LE(std::fabs(a[f] - b[f]), 1e-5 * std::max(1.0, std::fabs(b[f]))) << "table " << i;
        }
        // The coefficients in double and each rater's figures (by name: a
        // direct analysis sorts the raters by name) agree closely.
        for (const char* key : {"percent_agreement", "fleiss_subject_weighted", "cohen", "conger"}) {
            for (const char* part : {"value", "se"}) {
                const nlohmann::json& x = classic["coefficients"][key][part];
                const nlohmann::json& y = direct["coefficients"][key][part];
                ASSERT_EQ(x.is_null(), y.is_null()) << "table " << i << ": " << key << " " << part;
                if (!x.is_null()) {
                    EXPECT_NEAR(x.get<double>(), y.get<double>(), 1e-8) << "table " << i << ": " << key << " " << part;
                }
            }
        }
        if (classic["per_rater"].is_array() || direct["per_rater"].is_array()) {
            ASSERT_TRUE(classic["per_rater"].is_array() && direct["per_rater"].is_array()) << "table " << i;
            std::map<std::string, nlohmann::json> by_name;
            for (const auto& r : direct["per_rater"]) by_name[r["name"].get<std::string>()] = r;
            ASSERT_EQ(by_name.size(), classic["per_rater"].size()) << "table " << i;
            for (const auto& r : classic["per_rater"]) {
                const nlohmann::json& d = by_name[r["name"].get<std::string>()];
                EXPECT_EQ(r["subjects"], d["subjects"]) << "table " << i;
                EXPECT_EQ(r["pairs"], d["pairs"]) << "table " << i;
                EXPECT_EQ(r["agreeing"], d["agreeing"]) << "table " << i;
                for (const char* key : {"kappa_without", "corrected"}) {
                    ASSERT_EQ(r[key].is_null(), d[key].is_null()) << "table " << i << ": " << key;
                    if (!r[key].is_null()) {
                        EXPECT_NEAR(r[key].get<double>(), d[key].get<double>(), 1e-8) << "table " << i;
                    }
                }
            }
        }
        // The same rows in another order: the same bytes.
        std::string other;
        if (shuffled_rows(gen, t.bytes, header, other) && other != t.bytes) {
            const auto [status, report, json] = run("shuffled", other, true);
            ++shuffles;
            EXPECT_EQ(status, 0);
            EXPECT_EQ(report, direct_report) << "table " << i;
            EXPECT_EQ(json, direct_json) << "table " << i;
        }
    }
    // Every table of the import's cases that completes its classic run.
    int case_tables = 0;
    std::ifstream cases(fs::path(AGREON_SOURCE_DIR) / "tests" / "e2e" / "import.cases");
    for (std::string line; std::getline(cases, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t bar = std::min(line.find(" | ", at), line.size());
            fields.push_back(line.substr(at, bar - at));
            at = bar + 3;
        }
        if (line.empty() || line[0] == '#' || fields.size() < 4 || fields[2] != "0") continue;
        std::vector<std::string> arguments;
        std::istringstream words(fields[1]);
        for (std::string w; words >> w;) arguments.push_back(w);
        if (arguments.size() < 2 || arguments[0] != "--import") continue;
        const fs::path source = fs::path(AGREON_SOURCE_DIR) / "tests" / "e2e" / "import" / fields[0];
        std::vector<std::vector<double>> both;
        for (const bool direct : {false, true}) {
            const fs::path run_dir = dir.path / (direct ? "case_direct" : "case_classic");
            fs::remove_all(run_dir);
            fs::copy(source, run_dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            for (const auto& entry : fs::directory_iterator(run_dir)) {
                if (entry.path().extension() == ".expected") fs::remove(entry.path());
            }
            std::vector<std::string> run_arguments;
            for (const std::string& a : arguments) {
                if (a != "--json" && a != "--ci" && a != "--direct" && !a.starts_with("--output")) run_arguments.push_back(a);
            }
            run_arguments.insert(run_arguments.end(), {"--json", "--ci"});
            if (direct) run_arguments.push_back("--direct");
            const program_result result = run_recorded(run_dir, run_arguments);
            std::string json_name;
            for (const auto& entry : fs::directory_iterator(run_dir)) {
                if (entry.path().extension() == ".json") json_name = entry.path().string();
            }
            if (result.status != 0 || json_name.empty()) break;
            both.push_back(printed_figures(nlohmann::json::parse(read_file(json_name))));
        }
        if (both.size() != 2) continue;
        ++case_tables;
        ASSERT_EQ(both[0].size(), both[1].size()) << fields[0];
        for (std::size_t f = 0; f < both[0].size(); ++f) {
            ++figures;
            char x[32];
            char y[32];
            std::snprintf(x, sizeof x, "%.3f", both[0][f]);
            std::snprintf(y, sizeof y, "%.3f", both[1][f]);
            if (std::string(x) != y) ++moved;
            EXPECT_LE(std::fabs(both[0][f] - both[1][f]), 1e-5 * std::max(1.0, std::fabs(both[1][f]))) << fields[0];
        }
    }
    std::printf("%d generated tables and %d tables of the import's cases both ways: %d of %d printed figures moved by "
                "one in the third decimal; %d shuffled\n",
                compared, case_tables, moved, figures, shuffles);
    EXPECT_GT(case_tables, 10);
    EXPECT_GT(compared, tables / 3);
    EXPECT_GT(shuffles, tables / 10);
}

}  // namespace
