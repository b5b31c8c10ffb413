// SPDX-License-Identifier: Apache-2.0
// The marker line that begins every data file an import writes, by which
// the program knows its own data files again.
#pragma once

#include <string_view>

// The start of the first line of every data file an import writes.
inline constexpr std::string_view import_marker = "Written by agreon --import from ";

// True when `start` (the first bytes of a file) begins with the marker: a
// data file an import wrote, which a new import may replace.
constexpr bool is_import_marker(std::string_view start) { return start.starts_with(import_marker); }
