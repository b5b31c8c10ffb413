// SPDX-License-Identifier: Apache-2.0
#include "import/data_file_forms.h"

#include <algorithm>

namespace table_reading {

void finish_code_form(imported_ratings& r, std::vector<std::uint16_t>& codes, std::size_t raters,
                      const std::vector<std::uint16_t>& category) {
    r.count_form = false;
    r.code_number.assign(category.size() + 1, 0);
    std::copy(category.begin(), category.end(), r.code_number.begin() + 1);
    r.header_raters = static_cast<int>(raters);
    r.cells = std::move(codes);
}

}  // namespace table_reading
