// SPDX-License-Identifier: Apache-2.0
// The work arrays of a run: 0-based, released by their owner. An
// allocation that fails ends the run with the allocator's message.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

using int_vector = std::vector<std::int32_t>;
using float_vector = std::vector<float>;

// The allocator of a vector whose new elements are left unset when it
// grows without a value given (resize(n)): the reading of the data file
// writes the cells that it reads, and zeroes them first where it adds up.
template <typename T>
struct unset_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = unset_allocator<U>;
    };
    unset_allocator() = default;
    template <typename U>
    unset_allocator(const unset_allocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A matrix of 16-bit counts: a row table whose entry i is row i.
struct int_matrix {
    std::vector<std::int16_t, unset_allocator<std::int16_t>> cells;  // the rows, one after the other
    std::vector<std::span<std::int16_t>> rows;  // the row table

    int_matrix() = default;
    int_matrix(const int_matrix&) = delete;  // the row table points into `cells`
    int_matrix& operator=(const int_matrix&) = delete;
    int_matrix(int_matrix&&) = default;
    int_matrix& operator=(int_matrix&&) = default;
};

// n 32-bit integers, each 0; fails with "allocation failure in ivector()".
int_vector ivector(std::int16_t n);
// n 32-bit floats, each 0; fails with "allocation failure in fvector()".
float_vector fvector(std::int16_t n);
// rows x cols 16-bit cells, unset; fails with "allocation failure 1 in
// imatrix()" for the row table and "allocation failure 2 in imatrix()" for
// the rows.
int_matrix imatrix(std::int16_t rows, std::int16_t cols);

void free_ivector(int_vector& v);
// Gives back the rows 0 to rows - 1 and then the row table.
void free_imatrix(int_matrix& m, std::int16_t rows);

// Test seam: when n > 0, the n-th work-array allocation from now on fails
// as if memory were exhausted (an imatrix makes two: the row table, then the
// rows). 0 never fails. Counts down as allocations are made.
extern int fail_work_allocation_at;
