// SPDX-License-Identifier: GPL-3.0-or-later
// The registry that keeps the channel IDs of audio-graph ports across runs.

#include "device/PortRegistry.h"
#include "layout/NaturalOrder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PortRegistryTest, IdsStayWithTheirPortsAcrossRuns) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ids.cfg"));
    TPortRegistry reg;
    auto ids = reg.Assign(TPortRegistry::psSrc, {{"a:1", "a:2"}, {"b:1", "b:2", "b:3"}});
    EXPECT_EQ(ids.value("a:1"), 0);
    EXPECT_EQ(ids.value("b:3"), 4);
    // Destinations count apart.
    EXPECT_EQ(reg.Assign(TPortRegistry::psDest, {{"a:in"}}).value("a:in"), 0);
    reg.Save(file);

    // Next run: "a" is gone, "c" comes first, "b" has grown.
    TPortRegistry next;
    next.Load(file);
    ids = next.Assign(TPortRegistry::psSrc, {{"c:1", "c:2", "c:3"}, {"b:1", "b:2", "b:3", "b:4"}});
    EXPECT_EQ(ids.value("b:1"), 2);
    EXPECT_EQ(ids.value("b:4"), 5); // right after its client's own IDs
    EXPECT_EQ(ids.value("c:1"), 6); // the first free run that holds the client: "a"'s IDs stay "a"'s
    EXPECT_EQ(next.Port(TPortRegistry::psSrc, 0), QStringLiteral("a:1"));
    EXPECT_EQ(next.Id(TPortRegistry::psDest, "a:in"), 0);

    // A damaged file costs the numbering, never the start.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Ports\\Sources]\r\nx=b:1\r\n99999=b:1\r\n\xFF\xFE"));
    }
    TPortRegistry damaged;
    damaged.Load(file);
    EXPECT_EQ(damaged.Id(TPortRegistry::psSrc, "b:1"), -1);
}

TEST(PortRegistryTest, AFullSpaceTakesOverTheIdsOfAbsentPortsAndLeavesTheRestOut) {
    TPortRegistry reg;
    QStringList all;
    for (int i = 0; i < NumChnIds; ++i)
        all << QStringLiteral("x:%1").arg(i);
    reg.Assign(TPortRegistry::psDest, {all});
    // x:0 is absent now: its ID goes to the newcomer; the second newcomer finds none.
    QStringList now = all.mid(1);
    const auto ids = reg.Assign(TPortRegistry::psDest, {now, {"y:a", "y:b"}});
    EXPECT_EQ(ids.value("y:a"), 0);
    EXPECT_EQ(ids.value("y:b"), -1);
    EXPECT_EQ(ids.value("x:1599"), 1599);
    EXPECT_EQ(reg.Id(TPortRegistry::psDest, "x:0"), -1);
}

TEST(PortRegistryTest, WithoutAFreeRunEachPortTakesAFreeIdBeforeOneOfAnAbsentPort) {
    TPortRegistry reg;
    QStringList all;
    for (int i = 0; i < NumChnIds - 1; ++i)
        all << QStringLiteral("x:%1").arg(i);
    reg.Assign(TPortRegistry::psSrc, {all});
    // One ID was never given out; x:0 and x:1 are absent now.
    const auto ids = reg.Assign(TPortRegistry::psSrc, {all.mid(2), {"y:a", "y:b", "y:c", "y:d"}});
    EXPECT_EQ(ids.value("y:a"), NumChnIds - 1);
    EXPECT_EQ(ids.value("y:b"), 0);
    EXPECT_EQ(ids.value("y:c"), 1);
    EXPECT_EQ(ids.value("y:d"), -1);
    EXPECT_EQ(reg.Port(TPortRegistry::psSrc, 0), QStringLiteral("y:b"));
    EXPECT_EQ(reg.Id(TPortRegistry::psSrc, "x:1"), -1);
}

TEST(PortRegistryTest, AClientStartedUnderANewProcessNumberKeepsItsIds) {
    TPortRegistry reg;
    auto ids = reg.Assign(TPortRegistry::psDest,
                          {{"sys:in_1"}, {"jack-record-10838:in_1", "jack-record-10838:in_2"}});
    const int16_t in2 = ids.value("jack-record-10838:in_2");
    // Next run: the recorder has another number; while the old one is absent its IDs pass on.
    ids = reg.Assign(TPortRegistry::psDest, {{"sys:in_1"}, {"jack-record-912:in_1", "jack-record-912:in_2"}});
    EXPECT_EQ(ids.value("jack-record-912:in_2"), in2);
    EXPECT_EQ(reg.Id(TPortRegistry::psDest, "jack-record-10838:in_2"), -1);
    // Two at once: the second gets IDs of its own.
    ids = reg.Assign(TPortRegistry::psDest, {{"sys:in_1"},
                                             {"jack-record-912:in_1", "jack-record-912:in_2"},
                                             {"jack-record-5:in_1", "jack-record-5:in_2"}});
    EXPECT_EQ(ids.value("jack-record-912:in_2"), in2);
    EXPECT_NE(ids.value("jack-record-5:in_2"), in2);
    EXPECT_GE(ids.value("jack-record-5:in_2"), 0);
    EXPECT_EQ(WithoutProcessNumber(QStringLiteral("metro-01:out")), QStringLiteral("metro-#:out"));
    EXPECT_EQ(WithoutProcessNumber(QStringLiteral("in-2x")), QStringLiteral("in-2x"));
    EXPECT_EQ(WithoutProcessNumber(QStringLiteral("capture_1")), QStringLiteral("capture_1"));
}

// Saved after every change of the graph while the program runs: an unchanged registry leaves the
// file alone, and every change that follows still reaches it, whichever way an ID moved.
TEST(PortRegistryTest, SavingAgainWritesOnlyWhatChanged) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ids.cfg"));
    const auto text = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    TPortRegistry reg;
    reg.Assign(TPortRegistry::psSrc, {{"a:1"}, {"rec-17:1"}});
    reg.Save(file);
    ASSERT_TRUE(text().contains(QStringLiteral("rec-17:1")));

    // The same ports again, in this run or the next one: the file is not written (a mark put into
    // it stays).
    const auto mark = [&file] {
        QFile f(file);
        return f.open(QIODevice::Append) && f.write("; mark\r\n") > 0;
    };
    reg.Assign(TPortRegistry::psSrc, {{"a:1"}, {"rec-17:1"}});
    ASSERT_TRUE(mark());
    reg.Save(file);
    EXPECT_TRUE(text().contains(QStringLiteral("; mark")));
    {
        TPortRegistry next;
        next.Load(file);
        next.Assign(TPortRegistry::psSrc, {{"a:1"}, {"rec-17:1"}});
        ASSERT_TRUE(mark());
        next.Save(file);
        EXPECT_EQ(text().count(QStringLiteral("; mark")), 2);
    }

    const struct {
        std::vector<QStringList> Clients;
        const char* Port;
    } changes[] = {
        {{{"a:1"}, {"rec-17:1"}, {"b:1"}}, "b:1"}, // a new port
        {{{"a:1"}, {"rec-99:1"}}, "rec-99:1"},     // a process number's IDs passed on
    };
    for (const auto& c : changes) {
        reg.Assign(TPortRegistry::psSrc, c.Clients);
        reg.Save(file);
        EXPECT_TRUE(text().contains(QString::fromLatin1(c.Port))) << c.Port;
    }
    // Another file (the other port type's, a new work folder) is always written.
    const QString other = dir.filePath(QStringLiteral("other.cfg"));
    reg.Save(other);
    EXPECT_TRUE(QFile::exists(other));
    // After a load, the next save writes what was read.
    TPortRegistry next;
    next.Load(file);
    ASSERT_TRUE(QFile::remove(other));
    next.Save(other);
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("rec-99:1"));
}
