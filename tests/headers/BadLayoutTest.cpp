// SPDX-License-Identifier: GPL-3.0-or-later
// Broken and hostile layout files: they build or fail with the layout's message, quickly.

#include "HdrFixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

QString BuildError(THdrFixture& F, TConfig& Cfg, TBaseHeader** Out = nullptr) {
    try {
        TBaseHeader* h = F.Build(THorizontalLayout::Instance(), Cfg);
        if (Out) *Out = h;
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QString();
}

// Groups nested Levels deep below the first source group, each with a sibling before it from
// level From on, so that the deepest path is not the first one walked.
QByteArray NestedLayout(int Levels, int From) {
    QByteArray t;
    QString path = QStringLiteral("Matrix\\Sources");
    for (int d = 0; d < Levels; ++d) {
        if (d >= From) t += "[" + path.toUtf8() + "\\0]\r\nChns=1\r\n";
        path += d >= From ? QStringLiteral("\\1") : QStringLiteral("\\0");
        t += "[" + path.toUtf8() + "]\r\nChns=1-2\r\n" + (d == 0 ? "ChnId=0\r\n" : "");
    }
    return t;
}

} // namespace

TEST(BadLayouts, NestingUpToTheLimitBuildsAndFolds) {
    THdrFixture F;
    auto cfg =
        F.Store(QStringLiteral("deep.cfg"), NestedLayout(TBaseHeader::MaxNesting, TBaseHeader::MaxNesting));
    TBaseHeader* h = nullptr;
    ASSERT_EQ(BuildError(F, *cfg, &h), QString());
    const THdrNode* leaf = h->Node()->FirstVisible();
    EXPECT_EQ(leaf->Layer(), TBaseHeader::MaxNesting + 1);
    EXPECT_EQ(leaf->Data.Chn.Info, QStringLiteral(" 1"));
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    F.Load(*h, *view);
    EXPECT_FLOAT_EQ(h->GetNodePos(leaf, axSubGroups), TBaseHeader::MaxNesting * 24); // title row and Padding
    GroupAt(*h, {0})->SetExpanded(false);
    EXPECT_EQ(h->Node()->FirstVisible(), NodeAt(*h, {0}));
}

// Each level is a widget inside the one above: a layout nested deeper than the limit is refused
// before its first group is made, naming the first group too deep, however deep it goes.
TEST(BadLayouts, NestingBeyondTheLimitIsRefusedBeforeAnyGroupIsMade) {
    const int n = TBaseHeader::MaxNesting;
    const QString refused =
        QStringLiteral("Init: ERROR. Groups nested too deeply in \"%1\": a header holds at most 32 levels.");
    const struct {
        int Levels, From;
        QString Path;
    } cases[] = {
        {n + 1, n + 1, QStringLiteral("Matrix\\Sources") + QStringLiteral("\\0").repeated(n + 1)},
        {n + 1, 5,
         QStringLiteral("Matrix\\Sources") + QStringLiteral("\\0").repeated(5) +
             QStringLiteral("\\1").repeated(n - 5) + QStringLiteral("\\0")},
        {2500, 2500, QStringLiteral("Matrix\\Sources") + QStringLiteral("\\0").repeated(n + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Levels);
        THdrFixture F;
        auto cfg = F.Store(QStringLiteral("deep.cfg"), NestedLayout(c.Levels, c.From));
        EXPECT_EQ(BuildError(F, *cfg), refused.arg(c.Path));
        ASSERT_EQ(F.Boxes.size(), 1u);
        EXPECT_TRUE(F.Boxes.back()->findChildren<TSubHeader*>().isEmpty());
    }
}

TEST(BadLayouts, ThousandsOfSiblingGroupsBuildLoadAndSave) {
    THdrFixture F;
    QByteArray t = "[Matrix\\Sources\\0]\r\nChns=1-2000\r\nChnId=0\r\n";
    for (int i = 0; i < 2000; ++i)
        t += QStringLiteral("[Matrix\\Sources\\0\\%1]\r\nName=G%1\r\nChns=%2\r\n").arg(i).arg(i + 1).toUtf8();
    for (int i = 1; i < 2000; ++i)
        t += QStringLiteral("[Matrix\\Sources\\%1]\r\nChns=1\r\nChnId=%2\r\n").arg(i).arg(i % 1600).toUtf8();
    auto cfg = F.Store(QStringLiteral("wide.cfg"), t);
    QElapsedTimer clock;
    clock.start();
    TBaseHeader* h = nullptr;
    ASSERT_EQ(BuildError(F, *cfg, &h), QString());
    auto view = F.Store(QStringLiteral("v.cfg"), "", false);
    F.Load(*h, *view);
    F.Save(*h, *view);
    EXPECT_LT(clock.elapsed(), 20000); // a generous bound for sanitizer builds; release is far quicker
    EXPECT_EQ(h->Node()->Subs().size(), 2000u);
    EXPECT_EQ(NodeAt(*h, {0})->Subs().size(), 2000u);
    EXPECT_EQ(NodeAt(*h, {0, 1999})->Data.Chn.ChnId, 1999); // derived IDs are not bounded
    // Group 0 expanded with its first sub; every other group collapsed and spaced by Padding.
    const float first = h->GetNodePos(NodeAt(*h, {1}), axGroups);
    EXPECT_FLOAT_EQ(h->GetNodePos(NodeAt(*h, {1999}), axGroups), first + 1998 * (52 + 4));
}

// The channels of a header are counted before a group's labels are made: a header that would
// hold more than MaxChannels is refused where the limit is passed, by one range or by several.
TEST(BadLayouts, HeadersBeyondTheChannelLimitAreRefusedWhereTheyPassIt) {
    const auto group = [](int i, const char* chns, int id) {
        return QStringLiteral("[Matrix\\Sources\\%1]\r\nChns=%2\r\nChnId=%3\r\n")
            .arg(i)
            .arg(chns)
            .arg(id)
            .toUtf8();
    };
    const QString refused =
        QStringLiteral("Init: ERROR. Too many channels in \"%1\": a header holds at most 4096.");
    struct Row {
        QByteArray text;
        QString message; // empty: builds
    } rows[] = {
        {group(0, "1-4096", 0), QString()},
        {group(0, "1-4097", 0), refused.arg(QStringLiteral("Matrix\\Sources\\0"))},
        {group(0, "1-65535", 0), refused.arg(QStringLiteral("Matrix\\Sources\\0"))},
        {group(0, "1-4000", 0) + group(1, "1-96", 0) + group(2, "1", 5),
         refused.arg(QStringLiteral("Matrix\\Sources\\2"))},
        // Only channels count: a group with sub-groups claims a range but holds no labels.
        {group(0, "1-65535", 0) + "[Matrix\\Sources\\0\\0]\r\nChns=1-2\r\n", QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        THdrFixture F;
        auto cfg = F.Store(QStringLiteral("c.cfg"), r.text);
        TBaseHeader* h = nullptr;
        EXPECT_EQ(BuildError(F, *cfg, &h), r.message);
        if (r.message.isEmpty() && r.text.count('[') == 1) {
            EXPECT_EQ(LabelAt(*h, {0, 4095})->Text(), QStringLiteral("4096"));
            EXPECT_FLOAT_EQ(h->GetNodePos(NodeAt(*h, {0, 4095}), axGroups), 4095.0f * 16);
        }
    }
}

TEST(BadLayouts, GarbageEntriesFailWithTheLayoutMessages) {
    struct Row {
        QByteArray text;
        const char* message; // nullptr: builds
    };
    const Row rows[] = {
        {"[Matrix\\Sources\\0]\r\nChns=\xff\xfe-\x01\r\nChnId=\xff\r\nName=\x01\x02\r\n",
         "Init: missing or invalid ChnId in \"Matrix\\Sources\\0\"."},
        {"[Matrix\\Sources\\0]\r\nChns=1-99999999999\r\nChnId=7\r\n",
         "Init: ERROR. Invalid Channel Info \"1-99999999999\" in \"Matrix\\Sources\\0\""},
        {"[Matrix\\Sources\\0]\r\nChns=0x-1\r\nChnId=$\r\n",
         "Init: missing or invalid ChnId in \"Matrix\\Sources\\0\"."},
        {"[Matrix\\Sources\\0]\r\nChns==-=\r\nChnId=0\r\n",
         "Init: ERROR. Invalid Channel Info \"=-=\" in \"Matrix\\Sources\\0\""},
        {"[Matrix\\Sources\\0]\r\nChns=1-2\r\nChnId=0\r\nMinGrpWidth=2147483647\r\nMinGrpHeight=-"
         "2147483648\r\n"
         "[Matrix\\Sources\\1]\r\nChns=3\r\nChnId=65537\r\nMinGrpWidth=junk\r\n",
         nullptr},
        {"[Matrix\\Sources\\0]\r\n\r\n[Matrix\\Sources\\0\\0]\r\nChns=1\r\n",
         "Init: missing or invalid ChnId in \"Matrix\\Sources\\0\"."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        THdrFixture F;
        auto cfg = F.Store(QStringLiteral("g.cfg"), r.text);
        TBaseHeader* h = nullptr;
        EXPECT_EQ(BuildError(F, *cfg, &h), QString::fromUtf8(r.message ? r.message : ""));
        if (!r.message) {
            auto view = F.Store(QStringLiteral("v.cfg"), "");
            F.Load(*h, *view); // group 0 expanded, group 1 collapsed to its own or the global size
            EXPECT_EQ(NodeAt(*h, {1})->Data.Chn.ChnId, 1); // 65537 taken as a 16-bit number
            GroupAt(*h, {0})->SetExpanded(false);
            EXPECT_FLOAT_EQ(h->GetNodePos(NodeAt(*h, {1}), axGroups), 200 + 4); // own width capped
            F.BoxOf(*h).show();
            F.BoxOf(*h).grab();
        }
    }
}

TEST(BadLayouts, ExtremeHeaderSettingsDoNotBreakTheControls) {
    THdrFixture F;
    const THdrCfg saved = HdrCfg;
    auto cfg = F.Store(QStringLiteral("x.cfg"),
                       "[Matrix\\Headers]\r\nPadding=-2147483648\r\nChnLbHeight=2147483647\r\n"
                       "ChnLbWidth=-40\r\nMinGrpHeight=0\r\n"
                       "[Matrix\\Sources\\0]\r\nChns=1-3\r\nChnId=0\r\n"
                       "[Matrix\\Sources\\1]\r\nChns=4\r\nChnId=3\r\n");
    cfg->ReadProperties(QStringLiteral("Headers"), &HdrCfg);
    TBaseHeader* h = nullptr;
    EXPECT_EQ(BuildError(F, *cfg, &h), QString());
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    F.Load(*h, *view);
    F.BoxOf(*h).show();
    F.BoxOf(*h).grab();
    HdrCfg = saved;
}
