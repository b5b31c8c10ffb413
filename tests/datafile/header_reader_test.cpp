// SPDX-License-Identifier: Apache-2.0
#include "datafile/header_reader.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "datafile/error_exits.h"
#include "base/messages.h"
#include "datafile/run_context.h"
#include "support/test_files.h"

namespace {

// read_header on `text`; the echo it leaves in the report and its message.
struct header_run {
    // Outlives a failure, so a test can still look at the echo, the stored values and the place
    // where reading stopped.
    run_context ctx;
    std::string message;  // empty when the header was accepted
    // Runs read_header at once, with input and output both in memory. Only run_failure is caught;
    // another exception leaves the constructor and fails the test.
    explicit header_run(const std::string& text) {
        ctx.in_file = memory_input(text);
        ctx.out_file = memory_output();
        try {
            read_header(ctx);
        } catch (const run_failure& failure) {
            message = failure.message;
        }
    }
    std::string echo() const { return std::string(pending_text(ctx.out_file)); }
};

const std::string good_pairs = "TABLE 2\nCATEGORIES 3\nRATERS 4\nSUBJECTS 10\n";
// The same bytes as good_pairs in the other role: one pair to a line with the number written anew,
// whatever the layout of the input. "RATERS\n 4" is echoed as "RATERS 4" too.
const std::string good_echo = "TABLE 2\nCATEGORIES 3\nRATERS 4\nSUBJECTS 10\n";

struct header_case {
    const char* what;
    std::string text;
    std::string echo;              // with LF for each line end
    std::string_view message;      // empty: accepted
};

TEST(ReadHeader, EchoAndChecks) {
    // Put before most of the refused headers to get them past the title check, so its echo opens
    // their expected output.
    const std::string title = "TITLE: T\n";
    // The echo shows how far reading got: a refused pair is not echoed, so CATEGORIES 26 leaves
    // only the title and TABLE 4. Two checks come after an echo: three raters for table 1 are
    // refused once RATERS 3 is out, and the cell limit once DATA is out. For that limit, 5500 x 2
    // = 11000 cells pass and 441 x 25 = 11025 fail. SUBJECTS 70000 would become 4464 if cut to 16
    // bits, a count that looks valid, so it has to be refused before any narrowing.
    const header_case cases[] = {
        {"accepted, comments and an empty line skipped",
         "comment\nTitle: sample A, four raters, count form\n" + good_pairs + "\nData\n1 2 3\n",
         "TITLE: SAMPLE A, FOUR RATERS, COUNT FORM\n" + good_echo + "\nDATA\n", {}},
        {"all pairs on one line, a pair split over two",
         "TITLE\nTABLE 2 CATEGORIES 3 RATERS\n 4 SUBJECTS\n10\nDATA\n", "TITLE\n" + good_echo + "\nDATA\n", {}},
        {"keyword words tested by their start, echoed as read",
         "titles\ntables 2\ncategories: 3\nRATERSX 4\nsubjects +0012\ndata 4 0 0\n",
         "TITLES\nTABLES 2\nCATEGORIES: 3\nRATERSX 4\nSUBJECTS 12\n\nDATA 4 0 0\n", {}},
        {"the rest of the SUBJECTS line is the first candidate",
         "TITLE\nTABLE 2 CATEGORIES 3 RATERS 4 SUBJECTS 10data\n", "TITLE\n" + good_echo + "\nDATA\n", {}},
        {"no title", "x\n title\n", "", messages::no_title},
        {"empty file", "", "", messages::no_title},
        {"title as last line without line end", "TITLE", "", messages::no_title},
        {"TAB is too short", title + "TAB 2\n", "TITLE: T\n", messages::bad_table},
        {"TABLE two", title + "TABLE two\n", "TITLE: T\n", messages::bad_table},
        {"TABLE 0", title + "TABLE 0\n", "TITLE: T\n", messages::bad_table},
        {"TABLE 5", title + "TABLE 5\n", "TITLE: T\n", messages::bad_table},
        {"no number for CATEGORIES", title + "TABLE 2\nCATEGORIES\nRATERS 4\n", "TITLE: T\nTABLE 2\n",
         messages::bad_categories},
        {"CATEGORIES 26", title + "TABLE 4 CATEGORIES 26", "TITLE: T\nTABLE 4\n", messages::bad_categories},
        {"RATERS 1", title + "TABLE 1 CATEGORIES 25 RATERS 1", "TITLE: T\nTABLE 1\nCATEGORIES 25\n",
         messages::bad_raters},
        {"contingency table with three raters, before SUBJECTS is read",
         title + "TABLE 1 CATEGORIES 2 RATERS 3 SUBJECTS x", "TITLE: T\nTABLE 1\nCATEGORIES 2\nRATERS 3\n",
         messages::contingency_raters},
        {"an extra word after a number", title + "TABLE 2 CATEGORIES 3 RATERS 4 judges\nSUBJECTS 10\n",
         "TITLE: T\nTABLE 2\nCATEGORIES 3\nRATERS 4\n", messages::bad_subjects},
        {"SUBJECTS 9", title + "TABLE 2 CATEGORIES 3 RATERS 4 SUBJECTS 9\n",
         "TITLE: T\nTABLE 2\nCATEGORIES 3\nRATERS 4\n", messages::bad_subjects},
        {"SUBJECTS 70000 does not wrap", title + "TABLE 2 CATEGORIES 2 RATERS 4 SUBJECTS 70000\nDATA\n",
         "TITLE: T\nTABLE 2\nCATEGORIES 2\nRATERS 4\n", messages::bad_subjects},
        {"negative SUBJECTS", title + "TABLE 2 CATEGORIES 2 RATERS 4 SUBJECTS -10\nDATA\n",
         "TITLE: T\nTABLE 2\nCATEGORIES 2\nRATERS 4\n", messages::bad_subjects},
        {"no DATA line", title + good_pairs + " DATA\nDAT\n", "TITLE: T\n" + good_echo, messages::no_data},
        {"DATA as last line without line end", title + good_pairs + "DATA",
         "TITLE: T\n" + good_echo, messages::no_data},
        {"5500 x 2 cells pass", title + "TABLE 2 CATEGORIES 2 RATERS 4 SUBJECTS 5500\nDATA\n",
         "TITLE: T\nTABLE 2\nCATEGORIES 2\nRATERS 4\nSUBJECTS 5500\n\nDATA\n", {}},
        {"441 x 25 cells fail after the DATA echo", title + "TABLE 3 CATEGORIES 25 RATERS 4 SUBJECTS 441\nDATA\n",
         "TITLE: T\nTABLE 3\nCATEGORIES 25\nRATERS 4\nSUBJECTS 441\n\nDATA\n", messages::too_many_cells},
        {"a title longer than 80 characters is one line",
         "TITLE " + std::string(100, 't') + "\n" + good_pairs + "DATA\n",
         "TITLE " + std::string(100, 'T') + "\n" + good_echo + "\nDATA\n", {}},
        {"a long comment line holds no DATA line",
         "TITLE\n" + good_pairs + std::string(79, '-') + "DATA\nDATA\n", "TITLE\n" + good_echo + "\nDATA\n", {}},
    };
    for (const auto& c : cases) {
        // A fresh context for each row, so no echo or value carries over from the row before.
        header_run run(c.text);
        EXPECT_EQ(run.message, c.message) << c.what;
        // A failure adds its error note to the echo.
        std::string note = c.message.empty() ? "" : "\r\n" + std::string(c.message);
        // Only the echo goes through with_crlf; the note already holds its own CR LF, which stands
        // before the message, and nothing follows the message.
        EXPECT_EQ(run.echo(), with_crlf(c.echo) + note) << c.what;
    }
}

// "rest" on the SUBJECTS line and the line "skipped" do not start with DATA and are passed over.
// The DATA line is consumed with its line end, which leaves the input at the first character of
// the data.
TEST(ReadHeader, StoresTheValuesAndStopsAfterTheDataLine) {
    header_run run("TITLE\nTABLE 3 CATEGORIES 4 RATERS 5 SUBJECTS 12 rest\nskipped\nDATA line\n7");
    // Stops the test here on a refused header, since the fields below are expected only after a
    // complete read.
    ASSERT_EQ(run.message, "");
    EXPECT_EQ(run.ctx.table_type, 3);
    EXPECT_EQ(run.ctx.n_categories, 4);
    EXPECT_EQ(run.ctx.n_raters, 5);
    EXPECT_EQ(run.ctx.n_subjects, 12);
    EXPECT_EQ(peek_char(run.ctx.in_file), '7');
}

}  // namespace
