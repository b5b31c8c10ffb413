// SPDX-License-Identifier: Apache-2.0
// Writes the largest data file of each form that agreon accepts into the
// directory given as the argument: count_largest.in (5500 subjects x 2
// categories, 25 raters), code_largest.in (440 subjects x 25 categories x
// 25 raters), pattern_largest.in (5500 subjects, 25 raters, one pattern row
// each) and contingency_largest.in (25 x 25, 440 subjects); and the largest
// tables of raw ratings an import takes in the wide layout, with a subject
// column: import_count_largest.csv (5500 subjects x 25 raters, 2
// categories, labels yes and no) and import_code_largest.csv (440 subjects
// x 25 raters, 25 categories, labels c01 to c25).

#include <cstdio>
#include <string>

namespace {

// A fixed pseudo-random sequence, the same on every run.
unsigned next_value(unsigned& state) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
}

bool write_file(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string header(const char* title, int table, int categories, int raters, int subjects) {
    return std::string("TITLE: ") + title + "\nTABLE " + std::to_string(table) + "\nCATEGORIES " +
           std::to_string(categories) + "\nRATERS " + std::to_string(raters) + "\nSUBJECTS " +
           std::to_string(subjects) + "\nDATA\n";
}

// A rater's category for a subject whose most likely category is `usual`:
// the usual one about two times in three, otherwise any of `categories`.
int category_of(unsigned& state, int usual, int categories) {
    return next_value(state) % 3 != 0 ? usual : static_cast<int>(next_value(state) % categories) + 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_largest DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    unsigned state = 20261222u;

    std::string count = header("largest count form", 2, 2, 25, 5500);
    for (int i = 0; i < 5500; ++i) {
        int first = 0;
        int usual = static_cast<int>(next_value(state) % 2) + 1;
        for (int r = 0; r < 25; ++r) first += category_of(state, usual, 2) == 1;
        count += std::to_string(first) + " " + std::to_string(25 - first) + "\n";
    }

    std::string code = header("largest code form", 3, 25, 25, 440);
    for (int i = 0; i < 440; ++i) {
        int usual = static_cast<int>(next_value(state) % 25) + 1;
        for (int r = 0; r < 25; ++r) {
            code += std::to_string(category_of(state, usual, 25));
            code += r == 24 ? "\n" : " ";
        }
    }

    std::string pattern = header("largest pattern form", 4, 2, 25, 5500);
    for (int i = 0; i < 5500; ++i) {
        int usual = static_cast<int>(next_value(state) % 2) + 1;
        for (int r = 0; r < 25; ++r) pattern += std::to_string(category_of(state, usual, 2)) + " ";
        pattern += "1\n";
    }

    // 440 subjects spread over the 625 cells, most on the diagonal.
    int cells[25][25] = {};
    for (int i = 0; i < 440; ++i) {
        int a = static_cast<int>(next_value(state) % 25);
        int b = next_value(state) % 3 != 0 ? a : static_cast<int>(next_value(state) % 25);
        ++cells[a][b];
    }
    std::string contingency = header("largest contingency form", 1, 25, 2, 440);
    for (auto& row : cells) {
        for (int b = 0; b < 25; ++b) {
            contingency += std::to_string(row[b]);
            contingency += b == 24 ? "\n" : " ";
        }
    }

    // The tables: a header row, then one row per subject.
    std::string raters_header = "subject";
    for (int r = 1; r <= 25; ++r) raters_header += ",rater" + std::to_string(r);
    raters_header += "\r\n";
    std::string import_count = raters_header;
    for (int i = 0; i < 5500; ++i) {
        int usual = static_cast<int>(next_value(state) % 2) + 1;
        import_count += "s" + std::to_string(10000 + i);
        for (int r = 0; r < 25; ++r) import_count += category_of(state, usual, 2) == 1 ? ",yes" : ",no";
        import_count += "\r\n";
    }
    std::string import_code = raters_header;
    for (int i = 0; i < 440; ++i) {
        int usual = static_cast<int>(next_value(state) % 25) + 1;
        import_code += "s" + std::to_string(10000 + i);
        for (int r = 0; r < 25; ++r) {
            int c = category_of(state, usual, 25);
            import_code += c < 10 ? ",c0" : ",c";
            import_code += std::to_string(c);
        }
        import_code += "\r\n";
    }

    bool ok = write_file(dir + "import_count_largest.csv", import_count) &&
              write_file(dir + "import_code_largest.csv", import_code) &&
              write_file(dir + "count_largest.in", count) && write_file(dir + "code_largest.in", code) &&
              write_file(dir + "pattern_largest.in", pattern) &&
              write_file(dir + "contingency_largest.in", contingency);
    if (!ok) {
        std::fprintf(stderr, "generate_largest: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
