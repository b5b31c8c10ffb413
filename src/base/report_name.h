// SPDX-License-Identifier: Apache-2.0
// The name of the report file.
#pragma once

#include <string>
#include <string_view>

// How a path is split into its directories and its file name: on POSIX
// systems only "/" separates directories; on Windows "\" does too, and a
// drive prefix ("C:") ends one.
enum class path_rule { posix, windows };

#ifdef _WIN32
inline constexpr path_rule native_path_rule = path_rule::windows;
#else
inline constexpr path_rule native_path_rule = path_rule::posix;
#endif

// The report name for a data file named on the command line: everything
// before the first "." of the argument (wherever it stands, also in a
// directory part), or the whole argument when it has none, followed by
// ".out". Nothing is shortened. The same on every system.
std::string derive_report_name(std::string_view argument);

// The names of an import's outputs, beside the file they come from: its
// directory part kept as it is, then the part of its file name before the
// first "." (all of it when it has none), then `extension` (".in" for the
// data file written from a table, ".out" for the report of that data file).
// Dots in the directories do not count.
std::string derive_name_beside(std::string_view path, std::string_view extension,
                               path_rule rule = native_path_rule);

// The file name of `path`: what follows its last directory separator (all
// of it when it has none).
std::string_view file_name_of(std::string_view path, path_rule rule = native_path_rule);
