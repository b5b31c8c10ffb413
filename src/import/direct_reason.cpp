// SPDX-License-Identifier: Apache-2.0
#include "import/direct_reason.h"

#include <string>

#include "import/table_messages.h"

namespace table_import {

// The tests run in a fixed order and the first that holds returns, so a table breaking several
// limits gets one reason; an empty string sends it to a data file.
std::string direct_reason(const import_options& options, const table_size& size) {
    if (options.direct) return "--direct";
    if (options.per_rater && size.raters_known && size.count_form) {
        return "--per-rater with more than " + std::to_string(max_code_form_raters) +
               " raters, whom a data file in the count form does not name";
    }
    if (size.subjects > max_subjects) {
        return std::to_string(size.subjects) + " subjects are more than a data file holds (" + std::to_string(max_subjects) + ")";
    }
    // Subjects are at most max_subjects by now, and end_of_reading has bounded the categories
    // unless --direct was given, which returned above; that keeps this product small.
    if (size.subjects * size.categories > max_cells) {
        return std::to_string(size.subjects) + " subjects x " + std::to_string(size.categories) + " categories = " +
               std::to_string(size.subjects * size.categories) + " cells are more than a data file holds (" +
               std::to_string(max_cells) + ")";
    }
    if (size.count_form && size.most_ratings > max_code_form_raters) {
        return "a subject with " + std::to_string(size.most_ratings) +
               " ratings is more than the count form holds (" + std::to_string(max_code_form_raters) + ")";
    }
    if (size.largest_count > max_count) {
        return "a count of " + std::to_string(size.largest_count) + " is more than a data file holds (" +
               std::to_string(max_count) + ")";
    }
    // Too few subjects lead to a direct analysis, not a failure; a table with none has already
    // been refused by end_of_reading.
    if (size.subjects < min_subjects) {
        return counted(size.subjects, "subject") + (size.subjects == 1 ? " is" : " are") +
               " fewer than a data file needs (" + std::to_string(min_subjects) + ")";
    }
    return "";
}

std::string end_of_reading(const message_start& m, const import_options& options, const table_size& size) {
    // --direct lifts this upper limit, while the two checks below hold for both ways of analysing.
    if (size.categories > max_categories && !options.direct) fail_categories(m, static_cast<std::size_t>(size.categories));
    // Tested before the categories, so that a table without ratings is reported as having no
    // subject rather than too few categories.
    if (size.subjects == 0) fail_table(m, "has no subject with a rating");
    if (size.categories < min_categories) {
        fail_table(m, "has " + counted(size.categories, "category", "categories") +
                          ", at least " + std::to_string(min_categories) +
                          " are needed: name unused ones with --categories");
    }
    return direct_reason(options, size);
}

}  // namespace table_import
