// SPDX-License-Identifier: Apache-2.0
// Small file helpers shared by the tests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// The whole content of a file, byte for byte ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// Makes `path` hold exactly `content`.
void write_file(const std::filesystem::path& path, std::string_view content);
// `text` with each LF turned into the CR LF that the program writes.
std::string with_crlf(std::string_view text);

// The names in the directory `dir` (not below it) other than `allowed`,
// separated by blanks: the temporary files and strays a run left behind.
std::string files_other_than(const std::filesystem::path& dir, std::initializer_list<std::string_view> allowed);
