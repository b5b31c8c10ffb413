// SPDX-License-Identifier: Apache-2.0
// What the program writes to the console.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/text_output.h"

// The first line of a report: the title and its line end, by which a
// report of the program's is known.
inline constexpr std::string_view report_title_line =
    "Agreon Kappa V1.0 - many-rater agreement on nominal scales\r\n";

// The title line of the console and of the report file.
inline constexpr std::string_view title_string = report_title_line.substr(0, report_title_line.size() - 2);

// The standard output and the error stream of one run.
struct console {
    text_output out;
    text_output err;
};

// "%s\n\n" with the title string.
void write_title_line(text_output& out);
// "All kappa results in file '%s'\n".
void write_completion_line(text_output& out, std::string_view report_name);
// The error block naming `message`: "*** Error ***", "-> " and the message,
// a further "-> " line for each of `notes` (what became of the outputs when
// that is not the usual), "*** End ***".
void write_error_block(text_output& err, std::string_view message, std::span<const std::string> notes = {});

// Texts from a table, a path or an argument reach the console through
// console_safe (base/utf8_text.h), which shows their control bytes as \xHH.
