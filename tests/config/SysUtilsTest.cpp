// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/SysUtils.h"

#include <gtest/gtest.h>

// Tables of texts and expected results pin down how strictly integers are parsed, and a second
// test checks the message thrown for a bad text. Leading spaces and one sign pass, while trailing
// characters, tabs and a bare sign or prefix are refused.
TEST(SysUtils, StrictIntegerConversion) {
    const struct {
        const char* text;
        bool ok;
        // Hex may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal 2147483648 is refused.
        int value;
    } cases[] = {
        {"0", true, 0},
        {"  12", true, 12},
        {"-5", true, -5},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"$FFFFFFFF", true, -1},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"12 ", false, 0},
        {"1-", false, 0},
        {"- 5", false, 0},
        {"2147483648", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"\t3", false, 0},
        {"$1FFFFFFFF", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok) << '"' << c.text << '"';
        // After a refused text the content of v is left unchecked.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(SysUtils, ConversionErrorNamesTheText) {
    try {
        StrToInt("4x");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'4x' is not a valid integer value");
    }
}
