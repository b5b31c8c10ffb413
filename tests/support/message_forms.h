// SPDX-License-Identifier: Apache-2.0
// The forms of the messages that the program builds as it runs (naming a
// table, a line, a column, a number), by which the tests and the man page's
// test know a message as one of the program's own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace messages {

// The messages of an import, which name the table or the data file, the
// line and the column, and the numbers: each `*` stands for a part that the
// run fills in ("line *" may go on with " column *").
inline constexpr std::array import_forms = {
    std::string_view("Table '*' not found..."),
    std::string_view("Table '*' could not be read..."),
    std::string_view("Table '*' is also the data file: name another with --output..."),
    std::string_view("Table '*' is also the report '*': name another data file with --output..."),
    std::string_view("Data file '*' would be its own report: give it another extension with --output..."),
    std::string_view("Table '*' is also the JSON file '*': name another data file with --output..."),
    std::string_view("Table '*' is also the report '*': copy the table to another name..."),
    std::string_view("Table '*' is also the JSON file '*': copy the table to another name..."),
    std::string_view("Data file '*' would be its own JSON file: give it another extension with --output..."),
    std::string_view("Data file '*' exists and was not written by an import: remove it or name another with --output..."),
    std::string_view("Data file '*' could not be written..."),
    std::string_view("Table '*' is UTF-16 text, save it as UTF-8..."),
    std::string_view("Table '*' is UTF-32 text, save it as UTF-8..."),
    std::string_view("Table '*' is empty..."),
    std::string_view("Table '*' line *: a quote is not closed..."),
    std::string_view("Table '*' line *: text after a closing quote..."),
    std::string_view("Table '*' line *: a NUL byte, this is not a text file..."),
    std::string_view("Table '*' line *: a line longer than 16 MiB, is this a table?..."),
    std::string_view("Table '*' line *: a row longer than 16 MiB, is a quote not closed?..."),
    std::string_view("Table '*' line *: not enough memory to read this table..."),
    std::string_view("Table '*' line *: not enough memory to keep every rater's ratings for --per-rater: leave it out..."),
    std::string_view("Table '*' line *: * where the header has *..."),
    std::string_view("Table '*' line *: * where the first row has *..."),
    std::string_view("Table '*' line *: * where the long layout has 3..."),
    std::string_view("Table '*' has no column '*' in its header for *..."),
    std::string_view("Table '*' has *, none is number * for *..."),
    std::string_view("Table '*' has column '*' both for --id and for --rater-columns..."),
    std::string_view("Table '*' line *: the first row looks like ratings (*): say --no-header to read it as ratings, or --header to read it as names..."),
    std::string_view("Table '*' column * holds a different value in every row: an identifier (--id *), or a long table (--long)?..."),
    std::string_view("Table '*' column * and column * never give the same pair of values twice: the subject and the rater of a long table (--long)?..."),
    std::string_view("Table '*' column * shares no label with the other rater columns: not a rater? Name the raters with --rater-columns..."),
    std::string_view("Table '*' line *: the last row's ratings (*) are numbers no other row holds: a totals row? Remove it, or name the categories with --categories..."),
    std::string_view("Table '*' line *: subject '*' given twice, first on line *..."),
    std::string_view("Table '*' has *, at least 2 are needed..."),
    std::string_view("Table '*' line *: '*' is not one of --categories..."),
    std::string_view("Table '*' line *: no subject..."),
    std::string_view("Table '*' line *: no rater..."),
    std::string_view("Table '*' line *: subject '*' rated by '*' twice, first on line *..."),
    std::string_view("Table '*' line *: subject '*' rated by '*' twice..."),
    std::string_view("Table '*' has subject '*' rated by '*' twice..."),
    std::string_view("Table '*' has * categories, at most 25 fit: is a column an identifier? See --id, or --direct for a table with that many categories..."),
    std::string_view("Table '*' has more than * categories, which is more than can be analysed..."),
    std::string_view("Table '*' has no subject with a rating..."),
    std::string_view("Table '*' has *, at least 2 are needed: name unused ones with --categories..."),
    std::string_view("Table '*' has no subject with 2 ratings, kappa needs them..."),
    std::string_view("Table '*' does not fit a data file (*): leave out --output, and it is analysed directly..."),
    std::string_view("Table '*' line *: * columns where the long layout has 3: name the subject, rater and rating columns with --id, --rater and --label*..."),
    std::string_view("Table '*' has one column for two of the subject, the rater and the rating: name three columns with --id, --rater and --label..."),
    std::string_view("Table '*' has column '*' both for --id and for --weight..."),
    std::string_view("Table '*' line *: a column without a category name..."),
    std::string_view("Table '*' line *: '*' is a missing marker, not a category: see --missing..."),
    std::string_view("Table '*' line *: the category '*' heads two columns..."),
    std::string_view("Table '*' has no column of counts..."),
    std::string_view("Table '*' line *: '*' is not a count (a whole number from 0 to 2^53)..."),
    std::string_view("Table '*' line *: '*' is not a number of subjects for --weight (a whole number from 1 to 2^53)..."),
    std::string_view("Table '*' line *: a subject with more than 2^53 ratings..."),
    std::string_view("Table '*' line *: more than 2^53 subjects..."),
    std::string_view("Table '*' line *: more subjects than can be analysed..."),
    std::string_view("Table '*' line *: more counts than can be analysed..."),
    std::string_view("Table '*' line *: the last row's counts are the sums of the rows above: a totals row? Remove it, or name the categories with --categories..."),
    std::string_view("Table '*' line *: * where a crosstab has a free cell and a column per category (2 or more)..."),
    std::string_view("Table '*' line *: a row after the * rows of the categories the first row names..."),
    std::string_view("Table '*' line *: row '*' where the first row names '*': a crosstab's rows and columns name the same categories in the same order..."),
    std::string_view("Table '*' line *: * where the first row names * categories..."),
    std::string_view("Table '*' has a last row and column that hold the sums of the others ('*'): remove them, or name the categories with --categories..."),
    std::string_view("Table '*' has more than 2^53 subjects..."),
    std::string_view("Table '*': All ratings in one category, kappa undefined..."),
    std::string_view("Table '*': Only one rating per subject, kappa undefined..."),
    std::string_view("Table '*': Kappa undefined for these data..."),
    std::string_view("Table '*': not enough memory to analyse this table..."),
    std::string_view("Table '*': not enough memory to analyse this table with --per-rater: leave it out..."),
};

// The messages about the outputs' names, in every run: a name held by a
// file the program did not write, a temporary file that cannot be made, a
// name taken during the run; in the Windows build a name that Windows does
// not take as a file's, followed by what to do.
inline constexpr std::array output_forms = {
    std::string_view("File '*' exists and is not a report of this program: move it away or name another output..."),
    std::string_view("File '*' exists and is not a JSON file of this program: move it away or name another output..."),
    std::string_view("Could not create a temporary file beside '*': is its folder writable?..."),
    std::string_view("File '*' appeared during the run and was not written by this program: it was left as it is..."),
    std::string_view("Could not put the output file '*' in place..."),
    std::string_view("File '*' has a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension): *..."),
    std::string_view("File '*' has '*', which Windows refuses in a file name: *..."),
};

// The further lines of an error block that say what became of an earlier
// run's outputs.
inline constexpr std::array output_notes = {
    std::string_view("The report '*' of an earlier run was left as it was..."),
    std::string_view("The JSON file '*' still holds the results of an earlier run: it could not be replaced..."),
};

// True when `message` has the form `form` (import_forms), each `*` standing
// for any text.
constexpr bool has_form(std::string_view message, std::string_view form) {
    const std::size_t star = form.find('*');
    if (star == std::string_view::npos) return message == form;
    if (message.substr(0, star) != form.substr(0, star)) return false;
    const std::string_view rest = form.substr(star + 1);
    for (std::size_t at = star; at <= message.size(); ++at) {
        if (has_form(message.substr(at), rest)) return true;
    }
    return false;
}

// True when `message` has one of the forms `forms`.
template <std::size_t n>
constexpr bool has_any_form(std::string_view message, const std::array<std::string_view, n>& forms) {
    for (std::string_view form : forms) {
        if (has_form(message, form)) return true;
    }
    return false;
}

// True when `message` is one of the messages of an import.
constexpr bool is_import_message(std::string_view message) { return has_any_form(message, import_forms); }

// True when `message` is one of the messages about the outputs' names.
constexpr bool is_output_message(std::string_view message) { return has_any_form(message, output_forms); }

}  // namespace messages
