// SPDX-License-Identifier: Apache-2.0
#include "base/text_output.h"

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks the number and text writers by comparing what they leave in a memory output with what
// snprintf makes of the same value. Two helpers wrap snprintf, sample_values supplies the doubles,
// and pending_text reads back the bytes not yet written. The last test attaches a real descriptor
// instead, so that a write can fail.
std::string c_format(const char* format, double value) {
    // 1e300 under %.3f takes 301 digits, the point and three decimals, 305 characters in all; a
    // shorter buffer would cut the expected text.
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string c_format_int(const char* format, long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Values around the rounding points of three decimals and three digits.
std::vector<double> sample_values() {
    std::vector<double> values = {0.0, -0.0, 0.5, 1.0, -1.0, 0.0005, 0.0015, 0.0025, 0.00234, 0.9995,
                                  0.6499999761581421, 10.909, 1e-9, 9.99999972e-10, 1.55e-05,
                                  1234.5, 99950.0, 999.5, 0.000999, 0.0001, 0.00009995, 5e-324,
                                  1e300, -4.4721, 12345678.9};
    for (int i = -3000; i <= 3000; ++i) {
        double base = i / 1000.0;
        values.push_back(base);
        // The doubles just above and below a halfway point: i = 1 gives the neighbours of about
        // 0.0015, where the third decimal turns from 1 to 2.
        values.push_back(std::nextafter(base + 0.0005, 10.0));
        values.push_back(std::nextafter(base + 0.0005, -10.0));
        values.push_back(static_cast<float>(base * 0.37));
    }
    for (double v = 1e-12; v < 1e6; v *= 1.37) {
        values.push_back(v);
        values.push_back(static_cast<float>(v));
    }
    return values;
}

TEST(TextOutput, FloatConversionsMatchPrintf) {
    for (double v : sample_values()) {
        for (int width : {0, 8}) {
            text_output out = memory_output();
            put_fixed3(out, v, width);
            EXPECT_EQ(pending_text(out), c_format(width ? "%-8.3f" : "%.3f", v)) << v;
            text_output general = memory_output();
            put_general3(general, v, width);
            EXPECT_EQ(pending_text(general), c_format(width ? "%-8.3G" : "%.3G", v)) << v;
        }
    }
}

TEST(TextOutput, IntegerConversionsMatchPrintf) {
    // The width is a minimum: 123456 gets one blank in seven columns, while -2147483648 is longer
    // and must come out whole.
    for (long v : {0L, 7L, -1L, 123456L, -32768L, 32767L, 360000000L, -2147483648L}) {
        text_output out = memory_output();
        put_int(out, v, 7);
        put_int(out, v);
        put_int(out, v, 2);
        EXPECT_EQ(pending_text(out), c_format_int("%-7ld", v) + c_format_int("%ld", v) + c_format_int("%-2ld", v));
    }
}

TEST(TextOutput, LineEndsAreStoredAsCrLf) {
    text_output out = memory_output();
    put_text(out, "\nab\n\ncd");
    put_text(out, "");
    put_text(out, "e\n");
    EXPECT_EQ(pending_text(out), "\r\nab\r\n\r\ncde\r\n");
}

TEST(TextOutput, FailedWriteIsRecorded) {
    text_output out;
    // Linux opens this device normally but fails each write to it with "no space left".
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    attach_output(out, fd, true);
    put_text(out, "report\n");
    EXPECT_FALSE(out.write_failed) << "nothing is written before the flush";
    close_output(out);
    EXPECT_TRUE(out.write_failed);
}

}  // namespace
