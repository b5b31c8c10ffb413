// SPDX-License-Identifier: Apache-2.0
#include "base/work_arrays.h"

#include <new>

#include "base/fatal_error.h"
#include "base/messages.h"

// Allocates the vectors and matrices of 16-bit sizes and ends the run with a message of their own
// when memory runs out, so callers get no failure to handle. This counter forces such a failure: 0
// leaves it off, and 2 makes the second allocation from now fail.
int fail_work_allocation_at = 0;

namespace {

// Makes `v` hold n elements, or ends the run with `message`.
template <typename Vector>
void allocate(Vector& v, std::size_t n, std::string_view message) {
    bool fails = fail_work_allocation_at > 0 && --fail_work_allocation_at == 0;
    if (!fails) {
        try {
            v.resize(n);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    fatal_error(message);
}

// A negative size counts as 0; cast directly it would become a huge number.
std::size_t element_count(std::int16_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

}  // namespace

int_vector ivector(std::int16_t n) {
    int_vector v;
    allocate(v, element_count(n), messages::ivector_failure);
    return v;
}

float_vector fvector(std::int16_t n) {
    float_vector v;
    allocate(v, element_count(n), messages::fvector_failure);
    return v;
}

int_matrix imatrix(std::int16_t rows, std::int16_t cols) {
    int_matrix m;
    std::size_t row_count = element_count(rows);
    std::size_t width = element_count(cols);
    allocate(m.rows, row_count, messages::imatrix_table_failure);
    allocate(m.cells, row_count * width, messages::imatrix_row_failure);
    for (std::size_t i = 0; i < row_count; ++i) {
        // The rows are views into the one block: with width 3, row 2 starts at cell 6. Resizing
        // cells afterwards would leave them dangling.
        m.rows[i] = std::span<std::int16_t>(m.cells.data() + i * width, width);
    }
    return m;
}

// Assigning an empty vector drops the old elements' storage as well.
void free_ivector(int_vector& v) { v = int_vector(); }


void free_imatrix(int_matrix& m, std::int16_t rows) {
    (void)rows;  // all rows live in one block, given back at once
    m.cells = decltype(m.cells)();
    m.rows = std::vector<std::span<std::int16_t>>();
}
