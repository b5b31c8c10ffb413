// SPDX-License-Identifier: Apache-2.0
#include "stats/numeric/extended.h"

bool library_extended_is_native() { return extended_is_native; }

#if AGREON_HAS_X87_EXTENDED

namespace {

constexpr unsigned precision_control = 0x0300;  // 11: 64-bit significand
constexpr unsigned rounding_control = 0x0c00;   // 00: to nearest, ties to even

}  // namespace

unsigned x87_control_word() {
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(unsigned word) {
    const unsigned short value = static_cast<unsigned short>(word);
    __asm__ volatile("fldcw %0" : : "m"(value));
}

void prepare_extended_arithmetic() {
    // Clearing both rounding bits selects nearest; setting both precision bits selects 64. The
    // other bits pass through unchanged: 0x027f becomes 0x037f.
    set_x87_control_word((x87_control_word() & ~rounding_control) | precision_control);
}

#else

// Nothing to set: extended is soft_extended here, and its rounding is done in integer code.
void prepare_extended_arithmetic() {}

#endif
