// SPDX-License-Identifier: Apache-2.0
// The name of the report file.
#pragma once

#include <string>
#include <string_view>

// The report name for a data file named on the command line: everything
// before the first "." of the argument (wherever it stands, also in a
// directory part), or the whole argument when it has none, followed by
// ".out". Nothing is shortened.
std::string derive_report_name(std::string_view argument);
