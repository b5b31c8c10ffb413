// SPDX-License-Identifier: Apache-2.0
#include "support/run_contract.h"

#include <algorithm>
#include <string_view>

#include "base/console_text.h"
#include "base/messages.h"
#include "support/message_forms.h"

namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_allocation_message(std::string_view m) {
    return m == messages::out_of_memory || m == messages::ivector_failure || m == messages::fvector_failure ||
           m == messages::imatrix_table_failure || m == messages::imatrix_row_failure;
}

// Messages given before the report file is opened.
bool comes_before_report(std::string_view m) {
    return m == messages::default_data_missing || m == messages::data_missing || m == messages::same_file ||
           m == messages::cannot_create;
}

}  // namespace

std::string check_run_contract(const run_outcome& o) {
    const std::string title = std::string(title_string) + "\r\n\r\n";
    if (o.status == 2) {
        // A usage error: one line, nothing else read or written.
        if (!o.out.empty()) return "usage error: something on the standard output";
        if (!o.err.starts_with("agreon: ") || !ends_with(o.err, ", see 'agreon --help'\r\n") ||
            o.err.find('\n') != o.err.size() - 1) {
            return "usage error: not one line naming --help";
        }
        if (o.report) return "usage error: a report was made";
        if (o.written_data) return "usage error: a data file was written";
    }
    if (!o.data_after || *o.data_after != o.data_before) return "the data file was changed";
    if (o.status == 2) return "";
    std::string start = title;  // what the standard output begins with
    if (o.import) {
        const std::string_view head = "*** Error ***\r\n-> ";
        const std::string_view tail = "\r\n*** End ***\r\n";
        const bool own_message =
            o.status == 1 && o.err.size() > head.size() + tail.size() && o.err.starts_with(head) &&
            ends_with(o.err, tail) &&
            messages::is_import_message(std::string_view(o.err).substr(head.size(), o.err.size() - head.size() - tail.size()));
        // A table analysed directly that fails does so after its summary line.
        const std::string_view message =
            own_message ? std::string_view(o.err).substr(head.size(), o.err.size() - head.size() - tail.size())
                        : std::string_view();
        const bool analysis_failed =
            own_message && (messages::has_form(message, "Table '*': All ratings in one category, kappa undefined...") ||
                            messages::has_form(message, "Table '*': Only one rating per subject, kappa undefined...") ||
                            messages::has_form(message, "Table '*': Kappa undefined for these data...") ||
                            messages::has_form(message, "Table '*': not enough memory to analyse this table..."));
        const std::size_t end = o.out.find("\r\n", title.size());
        const bool summary = o.out.starts_with(title + "Imported ") && end != std::string::npos;
        if (own_message) {
            if (analysis_failed ? !summary || o.out.size() != end + 2 : o.out != title) {
                return "failed import: wrong standard output";
            }
            if (o.written_data) return "failed import: a data file was written";
            if (o.report) return "failed import: a report was made";
            return "";
        }
        // A table that fits no data file (or --direct) is analysed directly.
        const bool direct = o.report && o.report->find("\r\nAnalysed directly: ") != std::string::npos;
        if (!o.written_data && !(direct && o.status == 0)) return "import without its data file";
        if (o.written_data && direct) return "a data file beside a direct analysis";
        if (!summary) return "import without its summary line";
        start = o.out.substr(0, end + 2);
    }
    if (o.status == 0) {
        if (o.out != start + "All kappa results in file '" + o.report_name + "'\r\n") {
            return "completed run: wrong standard output";
        }
        // Only warnings, one line each.
        for (std::size_t at = 0; at < o.err.size();) {
            const std::size_t end = o.err.find("\r\n", at);
            if (end == std::string::npos || o.err.compare(at, 9, "Warning: ") != 0) {
                return "completed run: something on the error stream but warnings";
            }
            at = end + 2;
        }
        if (!o.report) return "completed run: no report";
        if (o.report->compare(0, title.size(), title) != 0) return "completed run: report without title line";
        // With --ci the results end before the interval section and the
        // sections after it, each ending in an empty line.
        std::string results = *o.report;
        if (o.intervals) {
            const std::size_t section = results.find("\r\n\r\n*** Confidence intervals ***\r\n");
            if (section == std::string::npos || !ends_with(results, "\r\n\r\n")) {
                return "completed run: no interval section at the end";
            }
            results.resize(section + 4);
        }
        auto last = results.rfind("\r\np-value:");
        if (last == std::string::npos || !ends_with(results, "\r\n\r\n") ||
            results.find("\r\n", last + 2) != results.size() - 4) {
            return "completed run: report does not end with the p-value line";
        }
        return "";
    }
    if (o.status != 1) return "status " + std::to_string(o.status);
    if (o.out != start) return "failed run: wrong standard output";
    const std::string head = "*** Error ***\r\n-> ";
    const std::string tail = "\r\n*** End ***\r\n";
    // A data file that starts like a table and has no TITLE line: one line
    // after the block names the import.
    std::string err = o.err;
    const std::string hint = "\r\nThis looks like a table of ratings: agreon --import ";
    if (const std::size_t at = err.find(tail + hint.substr(2)); at != std::string::npos && ends_with(err, " reads it...\r\n")) {
        if (err.compare(head.size(), std::string(messages::no_title).size(), messages::no_title) != 0) {
            return "failed run: a table's hint after another message";
        }
        err.resize(at + tail.size());
    }
    if (err.size() < head.size() + tail.size() || err.compare(0, head.size(), head) != 0 || !ends_with(err, tail)) {
        return "failed run: no error block";
    }
    const std::string message = err.substr(head.size(), err.size() - head.size() - tail.size());
    // A refused output name: nothing is written.
    if (messages::is_output_message(message)) {
        if (o.report) return "failed run: report made although its name was refused";
        return "";
    }
    if (std::find(messages::all.begin(), messages::all.end(), message) == messages::all.end()) {
        return "failed run: unknown message '" + message + "'";
    }
    if (comes_before_report(message)) {
        if (o.report && message != messages::same_file) return "failed run: report made before its opening failed";
        return "";
    }
    if (!o.report) return "failed run: the report is missing";
    // These end the run without an error note.
    if (is_allocation_message(message) || message == messages::cannot_write) return "";
    if (!ends_with(*o.report, "\r\n" + message)) return "failed run: report does not end with the message";
    return "";
}
