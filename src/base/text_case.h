// SPDX-License-Identifier: Apache-2.0
// Upper-casing of the data file's lines and keywords.
#pragma once

#include <string>

// Replaces the letters a to z by A to Z, in place; every other byte
// (digits, punctuation, control characters, 0x80 to 0xFF) stays as it is.
void upcase_line(std::string& text);
