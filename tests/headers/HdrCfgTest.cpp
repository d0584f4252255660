// SPDX-License-Identifier: GPL-3.0-or-later
#include "HdrFixture.h"

#include <gtest/gtest.h>

// Checks how header settings are defaulted, read, limited and written, and how a group's own
// collapsed size takes precedence over the global one. Layout text goes through a fixture store
// and ReadProperties into a local THdrCfg, whose getters are then compared. This first test
// changes the global HdrCfg instead, because the layouts fall back to it, and puts the saved copy
// back at the end. Its checks are EXPECTs, which carry on after a failure and so still reach that
// restore.
TEST(HeaderSettings, CollapsedSizeUsesTheGroupsOwnValueUnlessNegative) {
    TestApp();
    const THdrCfg saved = HdrCfg;
    HdrCfg.SetMinGrpWidth(52);
    HdrCfg.SetMinGrpHeight(20);
    TSubHeader g(nullptr, THorizontalLayout::Instance(), nullptr);
    struct Row {
        int w, h;
        float hGrp, hSub, vGrp, vSub;
    };
    // The horizontal layout takes the width along the groups and the height along the sub-groups;
    // the vertical one swaps them, so 70 by 30 gives 70, 30, 30, 70. Zero counts as a group's own
    // size: -5 and 0 give the global width 52 but a height of 0.
    const Row rows[] = {
        {-1, -1, 52, 20, 20, 52}, {0, -1, 0, 20, 20, 0}, {70, 30, 70, 30, 30, 70}, {-5, 0, 52, 0, 0, 52}};
    for (const Row& r : rows) {
        g.SetMinGrpWidth(r.w);
        g.SetMinGrpHeight(r.h);
        EXPECT_FLOAT_EQ(THorizontalLayout::Instance()->GetMinSizeAxGroups(g), r.hGrp);
        EXPECT_FLOAT_EQ(THorizontalLayout::Instance()->GetMinSizeAxSubGroups(g), r.hSub);
        EXPECT_FLOAT_EQ(TVerticalLayout::Instance()->GetMinSizeAxGroups(g), r.vGrp);
        EXPECT_FLOAT_EQ(TVerticalLayout::Instance()->GetMinSizeAxSubGroups(g), r.vSub);
    }
    HdrCfg = saved;
}

TEST(HeaderSettings, DefaultsAndAPartialHeadersSection) {
    THdrCfg cfg;
    const auto values = [](const THdrCfg& c) {
        return std::vector<int>{c.Padding(),     c.TopLeftOfs(), c.RightBottomOfs(), c.ChnLbWidth(),
                                c.ChnLbHeight(), c.ExpBtnSize(), c.MinGrpWidth(),    c.MinGrpHeight()};
    };
    EXPECT_EQ(values(cfg), (std::vector<int>{4, 0, 4, 26, 16, 16, 52, 20}));

    THdrFixture F;
    cfg.SetChnLbWidth(30); // a value an earlier layout set stays when the next one leaves it out
    auto layout = F.Store(QStringLiteral("l.cfg"), "[Matrix\\Headers]\r\nPadding=7\r\nMinGrpHeight=x\r\n");
    layout->ReadProperties(QStringLiteral("Headers"), &cfg);
    // Padding comes from the text and the width of 30 survives because its key is absent. A key
    // that is present but not a number does not keep the old value: "x" turns the height from 20
    // into 0.
    EXPECT_EQ(values(cfg), (std::vector<int>{7, 0, 4, 30, 16, 16, 52, 0}));

    auto out = F.Store(QStringLiteral("o.cfg"), "", false);
    const THdrCfg defaults;
    out->WriteProperties(QStringLiteral("Headers"), &defaults);
    // The file is read back while the store is still open, so the values have to be written out
    // first.
    out->Flush();
    QFile f(F.Dir.filePath(QStringLiteral("o.cfg")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the whole file pins the key order, the CRLF line ends and the closing blank line,
    // and shows that values equal to the defaults are written too.
    EXPECT_EQ(f.readAll(), QByteArray("[Matrix\\Headers]\r\nPadding=4\r\nTopLeftOfs=0\r\nRightBottomOfs=4\r\n"
                                      "ChnLbWidth=26\r\nChnLbHeight=16\r\nExpBtnSize=16\r\nMinGrpWidth=52\r\n"
                                      "MinGrpHeight=20\r\n\r\n"));
}

// Sizes stay within 0..200, gaps and offsets within 0..50; values in range are kept.
TEST(HeaderSettings, ValuesBeyondTheirRangeAreHeldAtTheNearerEnd) {
    THdrFixture F;
    // The same text is given to all eight keys, and size and gap are the results expected for the
    // two kinds. "51" tells the limits apart: it stays 51 as a size but becomes 50 as a gap.
    struct Row {
        const char* text;
        int size, gap;
    } rows[] = {{"2147483647", 200, 50}, {"201", 200, 50}, {"200", 200, 50}, {"51", 51, 50},
                {"50", 50, 50},          {"7", 7, 7},      {"0", 0, 0},      {"-1", 0, 0},
                {"-2147483648", 0, 0}};
    const char* keys[] = {"Padding",     "TopLeftOfs", "RightBottomOfs", "ChnLbWidth",
                          "ChnLbHeight", "ExpBtnSize", "MinGrpWidth",    "MinGrpHeight"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        QByteArray t = "[Matrix\\Headers]\r\n";
        for (const char* k : keys)
            t += QByteArray(k) + "=" + r.text + "\r\n";
        THdrCfg cfg;
        // The store is a temporary that is gone after this statement, so the next row can write
        // h.cfg anew.
        F.Store(QStringLiteral("h.cfg"), t)->ReadProperties(QStringLiteral("Headers"), &cfg);
        EXPECT_EQ((std::vector<int>{cfg.Padding(), cfg.TopLeftOfs(), cfg.RightBottomOfs()}),
                  std::vector<int>(3, r.gap));
        EXPECT_EQ((std::vector<int>{cfg.ChnLbWidth(), cfg.ChnLbHeight(), cfg.ExpBtnSize(), cfg.MinGrpWidth(),
                                    cfg.MinGrpHeight()}),
                  std::vector<int>(5, r.size));
    }
    // A group's own collapsed size is capped alike; a negative one still defers to the global.
    TSubHeader g(nullptr, THorizontalLayout::Instance(), nullptr);
    g.SetMinGrpWidth(5000);
    g.SetMinGrpHeight(-5000);
    EXPECT_EQ(g.MinGrpWidth(), 200);
    EXPECT_EQ(g.MinGrpHeight(), -5000);
}
