// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/glob.h"

#include <gtest/gtest.h>

// Checks the default source table at the edges of its ranges, and the code that relates two
// channel widths. Destinations 0-511 and 512-1023 cross over to each other's numbers; the later
// cases expect either 0 or -1.
TEST(Glob, DefaultSourceTable) {
    const struct {
        int dst;
        int src;
    } cases[] = {
        {0, 512},   {511, 1023}, {512, 0},  {1023, 511}, {1024, -1}, {1031, -1}, {1032, 0}, {1087, 0},
        {1088, -1}, {1095, -1},  {1096, 0}, {1535, 0},   {1536, -1}, {1599, -1}, {1600, 0}, {2047, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultSrcOfDst[c.dst], c.src) << "destination " << c.dst;
}

TEST(Glob, WidthRelation) {
    auto chn = [](int n) {
        TChnInfo c;
        c.NumChn = static_cast<uint16_t>(n);
        return c;
    };
    const struct {
        int a;
        int b;
        // A width of 0 on either side gives 1, the same as 1 against 1.
        int rel;
    } cases[] = {
        {8, 1, 2}, {1, 8, 3}, {2, 2, 4}, {1, 1, 1}, {0, 8, 1}, {8, 0, 1}, {0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChnWidthRelation(chn(c.a), chn(c.b)), c.rel) << c.a << " vs " << c.b;
}
