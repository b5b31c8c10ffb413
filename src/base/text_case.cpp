// SPDX-License-Identifier: Apache-2.0
#include "base/text_case.h"

// Upper-cases ASCII letters by comparing ranges, so the locale plays no part.
void upcase_line(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}
