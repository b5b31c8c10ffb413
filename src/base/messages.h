// SPDX-License-Identifier: Apache-2.0
// Every message that a run can end with, in one place.
#pragma once

#include <array>
#include <string_view>

namespace messages {

// Opening the files.
inline constexpr std::string_view default_data_missing = "Data file 'agreon.in' not found...";
// Names no file, unlike the message for the default name, so it fits whatever path was given.
inline constexpr std::string_view data_missing = "Data file not found...";
inline constexpr std::string_view same_file = "Data file and output file are the same...";
inline constexpr std::string_view cannot_create = "Could not create the output file...";
inline constexpr std::string_view cannot_write = "Could not write the output file...";
// Kept apart from cannot_write so that the user can tell which of the two outputs failed.
inline constexpr std::string_view cannot_write_json = "Could not write the JSON file...";

// The start of the data file.
inline constexpr std::string_view utf16_data = "Data file is UTF-16 text, save it as UTF-8...";
// The text names the remedy as well as the fault, since the user can convert the file without
// other help.
inline constexpr std::string_view utf32_data = "Data file is UTF-32 text, save it as UTF-8...";

// The header.
inline constexpr std::string_view no_title = "Title not found in input file...";
inline constexpr std::string_view bad_table = "Type of table not found or bad in input file...";
inline constexpr std::string_view bad_categories = "Number of categories not found or bad in input file...";
inline constexpr std::string_view bad_raters = "Number of raters not found or bad in input file...";
inline constexpr std::string_view contingency_raters = "Two raters for the contengency table...";
inline constexpr std::string_view bad_subjects = "Number of subjects not found or bad in input file...";
inline constexpr std::string_view no_data = "Data not found in input file...";
// One text covers both counts, so it does not tell which of them was too large.
inline constexpr std::string_view too_many_cells = "Too much subjects and/or categories...";

// The data.
inline constexpr std::string_view bad_data = "Bad data in input file...";
inline constexpr std::string_view incomplete_data = "Incomplete data in input file...";
inline constexpr std::string_view too_many_subjects = "Data  error in input file...";
inline constexpr std::string_view subject_without_rating = "Subject without rating...";

// The statistics.
inline constexpr std::string_view one_category = "All ratings in one category, kappa undefined...";
// Agreement is measured between ratings of the same subject, and a single rating forms no pair to
// compare.
inline constexpr std::string_view one_rating_each = "Only one rating per subject, kappa undefined...";
// The general case, which gives no cause; the two messages above name theirs. Kappa divides by 1
// minus the agreement expected by chance, so with all ratings in one category that is 1 - 1 = 0.
inline constexpr std::string_view kappa_undefined = "Kappa undefined for these data...";

// Memory for the lines and words of the data file, or for the report.
inline constexpr std::string_view out_of_memory = "Not enough memory for this data file...";

// The work arrays.
inline constexpr std::string_view ivector_failure = "allocation failure in ivector()";
inline constexpr std::string_view fvector_failure = "allocation failure in fvector()";
inline constexpr std::string_view imatrix_table_failure = "allocation failure 1 in imatrix()";
// The digit in the text tells this failure from the one above: 1 goes with the table, 2 with a
// row.
inline constexpr std::string_view imatrix_row_failure = "allocation failure 2 in imatrix()";

// The array's length is deduced from the list, but the list is kept by hand: a message added above
// is not in it until its name is added here too. The names stand in the order of their
// definitions, which makes a gap easy to spot. Each element is a view of a string literal, so
// copying one copies no text and it stays valid for the whole run.
inline constexpr std::array all = {
    default_data_missing, data_missing, same_file, cannot_create, cannot_write, cannot_write_json, utf16_data, utf32_data,
    no_title, bad_table, bad_categories, bad_raters, contingency_raters, bad_subjects,
    no_data, too_many_cells, bad_data, incomplete_data, too_many_subjects,
    subject_without_rating, one_category, one_rating_each, kappa_undefined,
    out_of_memory, ivector_failure, fvector_failure, imatrix_table_failure, imatrix_row_failure,
};

}  // namespace messages
