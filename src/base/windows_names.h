// SPDX-License-Identifier: Apache-2.0
// Names that Windows does not take as the names of files: the names it
// keeps for devices and the characters it refuses. The check is the same
// on every system (so that it is tested everywhere); only the Windows build
// refuses such names.
#pragma once

#include <string_view>

enum class windows_name_fault {
    none,
    device,     // a part is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 (any case, any extension)
    character,  // a part holds < > : " | ? * or a control character (below 0x20)
};

// What is wrong with a path as a name on Windows.
struct windows_name_check {
    windows_name_fault fault = windows_name_fault::none;
    char character = 0;  // the first refused character, for windows_name_fault::character
};

// The fault of `path` as a path on Windows (the first it has): each part between the
// separators "\" and "/" is judged, after a drive prefix ("C:") and a
// prefix "\\?\" or "\\.\", which are path syntax; "." and ".." are no
// names. A device name counts with any extension and with dots and blanks
// after it, which Windows drops ("nul.txt", "CON .in", "aux..."), and
// also CONIN$, CONOUT$ and the names with the superscript digits ¹, ² and
// ³ (COM¹).
windows_name_check windows_name_fault_of(std::string_view path);
