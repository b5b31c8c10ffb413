// SPDX-License-Identifier: Apache-2.0
#include "support/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string files_other_than(const std::filesystem::path& dir, std::initializer_list<std::string_view> allowed) {
    std::string others;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) others += " " + name;
    }
    return others;
}
