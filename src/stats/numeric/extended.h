// SPDX-License-Identifier: Apache-2.0
// The extended type of the statistics' intermediates, chosen when the
// program is built: the native long double where it is the x87 format with
// its 64-bit significand (x86-64 with g++ or clang++, MinGW-w64), the
// software model of that format everywhere else, or everywhere when the
// build defines AGREON_SOFT_EXTENDED (the CMake option of that name).
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

#include "stats/numeric/soft_extended.h"

#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define AGREON_HAS_X87_EXTENDED 1
#else
#define AGREON_HAS_X87_EXTENDED 0
#endif

#if AGREON_HAS_X87_EXTENDED && !defined(AGREON_SOFT_EXTENDED)
using extended = long double;
#else
using extended = soft_extended;
#endif

// The choice is one of the two, and long double only as the x87 format.
static_assert(std::is_same_v<extended, soft_extended> ||
                  (std::is_same_v<extended, long double> && AGREON_HAS_X87_EXTENDED &&
                   std::numeric_limits<long double>::digits == 64 &&
                   std::numeric_limits<long double>::max_exponent == 16384),
              "the statistics need the x87 extended format, native or in software");

// Whether the program computes with the native long double.
inline constexpr bool extended_is_native = std::is_same_v<extended, long double>;

// extended_is_native as the library was built (for the tests).
bool library_extended_is_native();

inline long double square_root(long double value) { return sqrtl(value); }

// Sets the x87 to round to nearest with a 64-bit significand (some systems
// start it at 53 bits), keeping its exception masks. The program calls it
// first thing; where there is no x87, it does nothing.
void prepare_extended_arithmetic();

#if AGREON_HAS_X87_EXTENDED
// The x87 control word as it stands (for the tests).
unsigned x87_control_word();
void set_x87_control_word(unsigned word);
#endif
