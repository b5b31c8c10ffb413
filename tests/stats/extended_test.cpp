// SPDX-License-Identifier: Apache-2.0
#include "stats/extended.h"

#include <gtest/gtest.h>

namespace {

#if AGREON_HAS_X87_EXTENDED

// The x87 is first put in the state the call must correct, 53 bits and truncation, and tiny_before
// shows that this took hold.
TEST(PrepareExtendedArithmetic, SetsTheX87To64BitsRoundingToNearest) {
    const unsigned saved = x87_control_word();
    constexpr unsigned precision_53 = 0x0200, toward_zero = 0x0c00, masks = 0x003f;
    set_x87_control_word((saved & ~0x0f00u) | precision_53 | toward_zero);
    // volatile keeps the compiler from working out the sums beforehand, so they run under the
    // control word of the moment.
    volatile long double one = 1;
    volatile long double tiny = 0x1p-60L;       // kept by 64 bits, lost by 53
    volatile long double above_half = 0x3p-65L;  // 1.5 units of the last of 64 bits
    const long double tiny_before = (one + tiny) - one;
    prepare_extended_arithmetic();
    const unsigned word = x87_control_word();
    const long double tiny_after = (one + tiny) - one;
    // 0x3p-65 is three quarters of 2^-63, the step above 1 with 64 bits: nearest gives 1 + 2^-63,
    // truncation gives 1.
    const long double rounded_after = (one + above_half) - one;
    set_x87_control_word(saved);

    EXPECT_EQ(tiny_before, 0.0L) << "the x87 did not take the 53-bit setting";
    EXPECT_EQ(word & 0x0f00u, 0x0300u) << std::hex << word;
    EXPECT_EQ(word & masks, saved & masks) << "exception masks changed";
    EXPECT_EQ(tiny_after, 0x1p-60L);
    EXPECT_EQ(rounded_after, 0x1p-63L) << "not rounding to nearest";
}

#endif

}  // namespace
