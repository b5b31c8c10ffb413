// SPDX-License-Identifier: Apache-2.0
#include "base/console_text.h"

#include "base/utf8_text.h"

// Writes the title, completion line and error block into the given text_output and leaves flushing
// to the caller; report names, messages and notes pass through console_safe first.
void write_title_line(text_output& out) {
    put_raw(out, title_string);
    put_text(out, "\n\n");
}

void write_completion_line(text_output& out, std::string_view report_name) {
    put_raw(out, "All kappa results in file '");
    put_text(out, console_safe(report_name));
    put_text(out, "'\n");
}

void write_error_block(text_output& err, std::string_view message, std::span<const std::string> notes) {
    put_text(err, "*** Error ***\n-> ");
    put_text(err, console_safe(message));
    // Each note starts its own line, so the newline before the end marker closes whichever line
    // came last.
    for (const std::string& note : notes) {
        put_text(err, "\n-> ");
        put_text(err, console_safe(note));
    }
    put_text(err, "\n*** End ***\n");
}
