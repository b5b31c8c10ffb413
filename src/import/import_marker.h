// SPDX-License-Identifier: Apache-2.0
// The marker line that begins every data file an import writes, by which
// the program knows its own data files again.
#pragma once

#include <string_view>

// The start of the first line of every data file an import writes.
inline constexpr std::string_view import_marker = "Written by agreon --import from ";
