// SPDX-License-Identifier: Apache-2.0
#include "import/label_set.h"

#include <algorithm>
#include <numeric>

namespace table_import {

bool is_integer(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool integer_before(std::string_view a, std::string_view b) {
    const bool a_negative = a.starts_with('-');
    const bool b_negative = b.starts_with('-');
    std::string_view da = a.substr(a_negative ? 1 : 0);
    std::string_view db = b.substr(b_negative ? 1 : 0);
    while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
    while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
    const bool a_below_zero = a_negative && da != "0";
    const bool b_below_zero = b_negative && db != "0";
    if (a_below_zero != b_below_zero) return a_below_zero;
    if (da != db) {
        const bool magnitude_less = da.size() != db.size() ? da.size() < db.size() : da < db;
        return a_below_zero ? !magnitude_less : magnitude_less;
    }
    return a < b;
}

label_set make_label_set(const import_options& options) {
    label_set set;
    if (options.direct) set.limit = max_direct_categories;
    // A category named by --categories is one even when it is a default
    // marker (the command line refuses one that --missing names too).
    if (options.categories) {
        set.fixed = true;
        for (const std::string& label : *options.categories) {
            set.labels.push_back(label);
            set.first_line.push_back(0);
            add_text(set.index, label, static_cast<std::int32_t>(set.labels.size() - 1));
        }
    }
    if (options.missing) {
        for (const std::string& marker : *options.missing) add_text(set.index, marker, missing_value);
    } else {
        for (std::string_view marker : default_missing_markers) add_text(set.index, marker, missing_value);
    }
    return set;
}

std::vector<std::uint16_t> order_categories(label_set& set) {
    std::vector<std::uint16_t> category(set.labels.size());
    std::vector<std::size_t> order(set.labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!set.fixed) {
        const bool numeric = std::all_of(set.labels.begin(), set.labels.end(), is_integer);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return numeric ? integer_before(set.labels[a], set.labels[b]) : set.labels[a] < set.labels[b];
        });
    }
    std::vector<std::string_view> ordered;
    for (std::size_t i = 0; i < order.size(); ++i) {
        category[order[i]] = static_cast<std::uint16_t>(i + 1);
        ordered.push_back(set.labels[order[i]]);
    }
    set.labels = std::move(ordered);
    return category;
}

}  // namespace table_import
