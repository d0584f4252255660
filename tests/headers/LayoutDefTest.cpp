// SPDX-License-Identifier: GPL-3.0-or-later
#include "HdrFixture.h"

#include <gtest/gtest.h>

namespace {

// Turns small layout texts into header trees and checks the nodes that come out, or the error
// message when none can. The tests store a text through THdrFixture, have a TBaseHeader built from
// it with the horizontal or vertical layouter, and reach single nodes by a path of child indices
// from the root, where an empty path is the root itself. TChnRow pairs such a path with the
// channel description expected there. Failing layouts are compared by their full message, and
// several tests also check that the configuration's path and the Initializing counter are back at
// their old values.
struct TChnRow {
    std::initializer_list<int> path;
    int UsrNr, ChnId, NumChn, IntNr;
    const char* Name;
    const char* Info;
};

// The checks do not stop at the first difference, so one run shows each wrong field of a node. The
// trace carries the Info that was built, not the expected one.
void ExpectChn(const TBaseHeader& Hdr, const TChnRow& r) {
    const TChnInfo& c = NodeAt(Hdr, r.path)->Data.Chn;
    SCOPED_TRACE(QStringLiteral("node %1").arg(c.Info).toStdString());
    EXPECT_EQ(c.UsrNr, r.UsrNr);
    EXPECT_EQ(c.ChnId, r.ChnId);
    EXPECT_EQ(c.NumChn, r.NumChn);
    EXPECT_EQ(c.IntNr, r.IntNr);
    EXPECT_EQ(c.Name, QString::fromUtf8(r.Name));
    EXPECT_EQ(c.Info, QString::fromUtf8(r.Info));
}

// Init's message for a layout of one top-level group (ChnId 0) whose other entries are Entries.
QString InitError(THdrFixture& F, const QByteArray& Entries, const QByteArray& More = {}) {
    // The line break after Entries closes its last line, so More can begin directly with a section
    // of its own.
    auto cfg = F.Store(QStringLiteral("err.cfg"), "[Matrix\\Sources\\0]\r\n" + Entries + "\r\n" + More);
    try {
        F.Build(THorizontalLayout::Instance(), *cfg);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    // A marker no error message equals, so a layout that builds by mistake fails the comparison
    // with an expected message.
    return QStringLiteral("<built>");
}

} // namespace

TEST(LayoutDefinition, WorkedExampleFillsEveryChannelDescription) {
    THdrFixture F;
    auto cfg =
        F.Store(QStringLiteral("l.cfg"), "[Matrix\\Destinations]\r\nDimension=vertical\r\n"
                                         "[Matrix\\Destinations\\0]\r\nName=Main\r\nChns=1-8\r\nChnId=100\r\n"
                                         "[Matrix\\Destinations\\0\\0]\r\nChns=1-4\r\n"
                                         "[Matrix\\Destinations\\0\\1]\r\nName=Rear\r\nChns=5-8\r\n"
                                         "[Matrix\\Destinations\\1]\r\nChns=9-10\r\nChnId=300\r\n");
    // Taken before the build, which enters deeper sections and has to come back to this level.
    const int level = cfg->PathLevel();
    TBaseHeader* h = F.Build(TVerticalLayout::Instance(), *cfg, QStringLiteral("Destinations"));
    EXPECT_EQ(cfg->PathLevel(), level);
    EXPECT_EQ(h->Initializing, 0);

    // UsrNr is the first number of the range. A sub-group without a ChnId counts on from its
    // parent: Rear starts at channel 5 of a group that starts at 1 with ID 100, so 100 + 5 - 1 =
    // 104. IntNr counts channels across the whole tree: the second group starts at 8 because the
    // first one holds 8. Info strings together the user names on the way down, and a single
    // channel adds its number; the default caption "1-4" is left out of it.
    const TChnRow rows[] = {
        {{}, 0, -1, 0, 0, "", ""},
        {{0}, 1, 100, 8, 0, "Main", " Main"},
        {{0, 0}, 1, 100, 4, 0, "1-4", " Main"},
        {{0, 0, 0}, 1, 100, 1, 0, "", " Main 1"},
        {{0, 0, 3}, 4, 103, 1, 3, "", " Main 4"},
        {{0, 1}, 5, 104, 4, 4, "Rear", " Main Rear"},
        {{0, 1, 0}, 5, 104, 1, 4, "", " Main Rear 5"},
        {{0, 1, 3}, 8, 107, 1, 7, "", " Main Rear 8"},
        {{1}, 9, 300, 2, 8, "9-10", ""},
        {{1, 0}, 9, 300, 1, 8, "", " 9"},
        {{1, 1}, 10, 301, 1, 9, "", " 10"},
    };
    for (const TChnRow& r : rows)
        ExpectChn(*h, r);
    EXPECT_EQ(GroupAt(*h, {0, 1})->Caption(), QStringLiteral("Rear"));
    EXPECT_EQ(LabelAt(*h, {1, 1})->Text(), QStringLiteral("10"));
    // A group with sub-groups gets no labels of its own, whatever its range says.
    EXPECT_EQ(NodeAt(*h, {0})->Subs().size(), 2u);
}

TEST(LayoutDefinition, ChannelRangesAndTheirErrors) {
    struct Row {
        const char* entry;  // the whole "Chns" line, or nothing
        int UsrNr, NumChn;  // when it builds
        const char* quoted; // the first quote of the message when it fails
    };
    // Blanks are accepted around the whole range and after the dash, but not before it. Both
    // hexadecimal forms are read: $10 is 16 and 0x12 is 18, which makes 3 channels. 65530 does not
    // fit a signed 16-bit number and is stored as 65530 - 65536 = -6, while the count of 6 stays
    // right.
    const Row rows[] = {
        {"Chns=5", 5, 1, nullptr},
        {"Chns= \t1-8  ", 1, 8, nullptr},
        {"Chns=1- 8", 1, 8, nullptr},
        {"Chns=$10-0x12", 16, 3, nullptr},
        {"Chns=-3", 0, 0, "-3"},
        {"Chns=1 -8", 0, 0, "1 -8"},
        {"Chns=8-1", 0, 0, "8-1"},
        {"Chns=1-", 0, 0, "1-"},
        {"Chns=1-8 ", 1, 8, nullptr},
        {"Chns=1-8x", 0, 0, "1-8x"},
        {"Chns=", 0, 0, ""},
        {"", 0, 0, ""},
        {"Chns=abc", 0, 0, "abc"},
        {"Chns=1-2-3", 0, 0, "1-2-3"},
        {"Chns=65530-65535", -6, 6, nullptr}, // stored as 16-bit numbers
        {"Chns=0-65535", 0, 0, nullptr},      // 65536 channels do not fit the count: none
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        THdrFixture F;
        const QString msg = InitError(F, QByteArray("ChnId=0\r\n") + r.entry);
        // A row expects an error exactly when this pointer is not null; its UsrNr and NumChn are
        // then not looked at.
        if (r.quoted) {
            EXPECT_EQ(msg,
                      QStringLiteral("Init: ERROR. Invalid Channel Info \"%1\" in \"Matrix\\Sources\\0\"")
                          .arg(QString::fromUtf8(r.quoted)));
            continue;
        }
        // Stops here on an unexpected error, since the build below would throw the same one out of
        // the test.
        ASSERT_EQ(msg, QStringLiteral("<built>"));
        // Stored and built a second time because InitError hands back only the message, not the
        // header.
        auto cfg =
            F.Store(QStringLiteral("err.cfg"), QByteArray("[Matrix\\Sources\\0]\r\nChnId=0\r\n") + r.entry);
        TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
        const TChnInfo& c = NodeAt(*h, {0})->Data.Chn;
        EXPECT_EQ(c.UsrNr, r.UsrNr);
        EXPECT_EQ(c.NumChn, r.NumChn);
        // A group without sub-groups gets one child for each channel, so the count of children
        // must follow NumChn.
        EXPECT_EQ(NodeAt(*h, {0})->Subs().size(), size_t(r.NumChn));
    }
}

TEST(LayoutDefinition, ChannelIdsAreRequiredAtTheTopAndDerivedBelow) {
    THdrFixture F;
    const QString idMsg = QStringLiteral("Init: missing or invalid ChnId in \"Matrix\\Sources\\0\".");
    EXPECT_EQ(InitError(F, "ChnId=0\r\nChns=1-2"), QStringLiteral("<built>")); // 0 is a valid ChnId
    // A missing, negative, too large or non-numeric ID at the top level ends in one and the same
    // message.
    for (const char* e :
         {"Chns=1-2", "ChnId=-1\r\nChns=1-2", "ChnId=1600\r\nChns=1-2", "ChnId=x\r\nChns=1"}) {
        auto cfg = F.Store(QStringLiteral("id.cfg"), QByteArray("[Matrix\\Sources\\0]\r\n") + e);
        try {
            F.Build(THorizontalLayout::Instance(), *cfg);
            // Without this a layout that builds would skip the handler and pass unnoticed.
            ADD_FAILURE() << e;
        } catch (const EConvertError& x) {
            EXPECT_EQ(x.Message(), idMsg) << e;
        }
    }
    // The ChnId test runs first: a bad range with no ChnId reports the ChnId.
    auto bad = F.Store(QStringLiteral("b.cfg"), "[Matrix\\Sources\\0]\r\nChns=8-1\r\n");
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW(
        try { F.Build(THorizontalLayout::Instance(), *bad); } catch (const EConvertError& x) {
            EXPECT_EQ(x.Message(), idMsg);
            throw;
        },
        EConvertError);

    auto cfg = F.Store(
        QStringLiteral("d.cfg"),
        "[Matrix\\Sources\\0]\r\nChns=1-7\r\nChnId=100\r\n"
        "[Matrix\\Sources\\0\\0]\r\nChns=1-4\r\n[Matrix\\Sources\\0\\1]\r\nChns=5-6\r\n"
        "[Matrix\\Sources\\0\\2]\r\nChns=7\r\n[Matrix\\Sources\\0\\2\\0]\r\nChns=7\r\nChnId=1600\r\n");
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    // The sub-group has no ChnId and starts at channel 7 of a group that starts at 1 with ID 100:
    // 100 + 7 - 1 = 106. Six channels lie before it, hence IntNr 6.
    EXPECT_EQ(NodeAt(*h, {0, 2})->Data.Chn.ChnId, 106);
    EXPECT_EQ(NodeAt(*h, {0, 2})->Data.Chn.IntNr, 6);
    EXPECT_EQ(NodeAt(*h, {0, 2, 0})->Data.Chn.ChnId, 106); // out of range: continues the parent's
}

TEST(LayoutDefinition, CaptionsAndUserNames) {
    struct Row {
        const char* entries;
        const char* caption;
        const char* info;
    };
    // Without a Name the trimmed range text becomes the caption. A Name that equals this text
    // after trimming does not count as a user name, so Info gets nothing from it; a different one
    // is added behind a blank.
    const Row rows[] = {
        {"Chns=5", "5", ""},
        {"Chns= 1-8 ", "1-8", ""},
        {"Chns=1-8\r\nName=1-8", "1-8", ""},
        {"Chns=1-8\r\nName=  Main  ", "Main", " Main"},
        {"Chns=1-8\r\nName=", "", " "}, // an empty caption is a user name too
        {"Chns=1-2\r\nName=1-2 ", "1-2", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entries);
        THdrFixture F;
        auto cfg =
            F.Store(QStringLiteral("c.cfg"), QByteArray("[Matrix\\Sources\\0]\r\nChnId=0\r\n") + r.entries);
        TBaseHeader* h = F.Build(TVerticalLayout::Instance(), *cfg);
        EXPECT_EQ(GroupAt(*h, {0})->Caption(), QString::fromUtf8(r.caption));
        EXPECT_EQ(NodeAt(*h, {0})->Data.Chn.Name, QString::fromUtf8(r.caption));
        EXPECT_EQ(NodeAt(*h, {0})->Data.Chn.Info, QString::fromUtf8(r.info));
    }
}

TEST(LayoutDefinition, NumberingGapsAndPrefixPaths) {
    THdrFixture F;
    // 0 and 2 without 1: the level ends at 1.
    auto gap = F.Store(QStringLiteral("g.cfg"), "[Matrix\\Sources\\0]\r\nChns=1\r\nChnId=0\r\n"
                                                "[Matrix\\Sources\\2]\r\nChns=2\r\nChnId=1\r\n");
    // The search for groups stops at the first missing number, so group 2 is never built and
    // raises no error.
    EXPECT_EQ(F.Build(THorizontalLayout::Instance(), *gap)->Node()->Subs().size(), 1u);

    // 0 and 10 without 1: path 1 exists as a prefix of 10, so an empty group 1 is built and fails.
    auto top = F.Store(QStringLiteral("t.cfg"), "[Matrix\\Sources\\0]\r\nChns=1\r\nChnId=0\r\n"
                                                "[Matrix\\Sources\\10]\r\nChns=2\r\nChnId=1\r\n");
    const int level = top->PathLevel();
    try {
        F.Build(THorizontalLayout::Instance(), *top);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Init: missing or invalid ChnId in \"Matrix\\Sources\\1\"."));
    }
    // The exception left from inside a group's section, yet the path must be back where it stood
    // before the build.
    EXPECT_EQ(top->PathLevel(), level);
    EXPECT_EQ(top->CurrentPath(), QStringLiteral("Matrix"));

    // The same prefix effect one level down. A sub-group may do without a ChnId, so here the
    // missing range is what gets reported.
    EXPECT_EQ(InitError(F, "ChnId=0\r\nChns=1-2",
                        "[Matrix\\Sources\\0\\0]\r\nChns=1\r\n[Matrix\\Sources\\0\\10]\r\n"),
              QStringLiteral("Init: ERROR. Invalid Channel Info \"\" in \"Matrix\\Sources\\0\\1\""));
}

TEST(LayoutDefinition, ErrorLeavesTheUnfinishedTreeAndRestoresCounterAndPath) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("e.cfg"), "[Matrix\\Sources\\0]\r\nChns=1-2\r\nChnId=0\r\n"
                                                "[Matrix\\Sources\\1]\r\nChns=3-4\r\nChnId=2\r\n"
                                                "[Matrix\\Sources\\1\\0]\r\nChns=3\r\n"
                                                "[Matrix\\Sources\\1\\1]\r\nChns=x\r\n");
    // The header is made by hand instead of through Build, so that it outlives the exception and
    // its partial tree can be examined.
    auto box = std::make_unique<QScrollArea>();
    auto* hdr = new TBaseHeader(box.get(), THorizontalLayout::Instance(), box.get());
    const int level = cfg->PathLevel();
    {
        // Enters Sources for this block only. The check inside shows that Init itself returned to
        // its starting path, the one after the block that this level was left too.
        TCfgPathLevel sources(*cfg, &F, QStringLiteral("Sources"));
        EXPECT_THROW(hdr->Init(*cfg), EConvertError);
        EXPECT_EQ(cfg->CurrentPath(), QStringLiteral("Matrix\\Sources"));
    }
    EXPECT_EQ(cfg->PathLevel(), level);
    EXPECT_EQ(hdr->Initializing, 0);
    // Has to hold before the next two lines reach for children 0 and 1.
    ASSERT_EQ(hdr->Node()->Subs().size(), 2u);
    EXPECT_EQ(NodeAt(*hdr, {0})->Subs().size(), 2u);
    EXPECT_EQ(NodeAt(*hdr, {1})->Subs().size(), 2u); // sub-group 0 and the failed 1
}
