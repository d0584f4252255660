// SPDX-License-Identifier: GPL-3.0-or-later
// The layout generated from an audio graph and the registry that keeps its channel IDs.

#include "device/GraphLayout.h"
#include "device/PortRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::vector<TGraphPort> Ports(const QStringList& Shorts, int FirstId = 0) {
    std::vector<TGraphPort> out;
    for (const QString& s : Shorts)
        out.push_back({QStringLiteral("c:") + s, s, static_cast<int16_t>(FirstId++)});
    return out;
}

// "caption[sub,sub]" for groups, the caption alone for a port.
QString Describe(const std::vector<TPortGroup>& Groups) {
    QStringList parts;
    for (const TPortGroup& g : Groups)
        parts << (g.Subs.empty() ? g.Name : g.Name + QLatin1Char('[') + Describe(g.Subs) + QLatin1Char(']'));
    return parts.join(QLatin1Char(','));
}

QStringList Range(const QString& Prefix, int N) {
    QStringList out;
    for (int i = 1; i <= N; ++i)
        out << Prefix + QString::number(i);
    return out;
}

} // namespace

TEST(GraphLayoutTest, PortsGroupAsAUserReadsThem) {
    const struct {
        QStringList Shorts;
        const char* Want;
    } cases[] = {
        {{"capture_1", "capture_2"}, "capture 1-2[capture_1,capture_2]"},
        {{"out_L", "out_R", "aux"}, "out[out_L,out_R],aux"},
        {{"FL", "FR", "FC", "LFE"}, "L/R[FL,FR],FC,LFE"},
        {{"MAIL", "MAIR"}, "MAIL,MAIR"}, // the last letter of a word makes no pair
        {{"aux", "in_1", "in_2", "in_3"}, "aux,in 1-3[in_1,in_2,in_3]"},
        {{"in_1", "in_3"}, "in_1,in_3"}, // numbers with a gap
        {Range("in_", 9), "in 1-8[in_1,in_2,in_3,in_4,in_5,in_6,in_7,in_8],in_9"},
        {{"a1", "b2"}, "a1,b2"},
    };
    for (const auto& c : cases) {
        const auto ports = Ports(c.Shorts);
        EXPECT_EQ(Describe(GroupPorts(ports, 0, static_cast<int>(ports.size()))), QString::fromLatin1(c.Want))
            << c.Want;
    }
    const auto many = Ports(Range("ch", 20));
    EXPECT_EQ(GroupPorts(many, 0, 20).size(), 3u); // ch 1-8, ch 9-16, ch 17-20
    EXPECT_EQ(GroupPorts(many, 0, 20)[2].Name, QStringLiteral("ch 17-20"));
}

TEST(GraphLayoutTest, EveryGroupRoutesThroughConsecutiveIdsAndTheUsersChoicesCarryOver) {
    // "mix" has a gap in its IDs (a port added later): it shows as two top-level groups.
    std::vector<TGraphPort> mix = Ports({"in_1", "in_2"}, 10);
    mix.push_back({QStringLiteral("mix:in_3"), QStringLiteral("in_3"), 40});
    const std::vector<TGraphClient> dests{{QStringLiteral("mix"), mix}};
    const std::vector<TGraphClient> sources{{QStringLiteral("sys"), Ports({"capture_1", "capture_2"}, 0)}};

    TIniDocument previous;
    previous.LoadFromBytes("[Matrix\\Headers]\r\nPadding=9\r\n[Matrix\\Sources]\r\nDimension=vertical\r\n"
                           "[Matrix\\Destinations]\r\nDimension=horizontal\r\n");
    TIniDocument doc;
    doc.LoadFromBytes(GraphLayoutText(sources, dests, &previous));
    const auto value = [&](const char* Section, const char* Key) {
        QString v;
        doc.ReadValue(QString::fromLatin1(Section), QString::fromLatin1(Key), v);
        return v;
    };
    EXPECT_EQ(value("Matrix\\Headers", "Padding"), QStringLiteral("9"));
    EXPECT_EQ(value("Matrix\\Headers", "ChnLbWidth"), QStringLiteral("26"));
    EXPECT_EQ(value("Matrix\\Sources", "Dimension"), QStringLiteral("vertical"));
    EXPECT_EQ(value("Matrix\\Destinations", "Dimension"), QStringLiteral("horizontal"));

    EXPECT_EQ(value("Matrix\\Sources\\0", "Name"), QStringLiteral("sys"));
    EXPECT_EQ(value("Matrix\\Sources\\0", "Chns"), QStringLiteral("1-2"));
    EXPECT_EQ(value("Matrix\\Sources\\0\\0\\1", "Name"), QStringLiteral("capture_2"));
    EXPECT_EQ(value("Matrix\\Sources\\0\\0\\1", "ChnId"), QStringLiteral("1"));
    EXPECT_EQ(value("Matrix\\Sources\\0\\0\\1", "Hint"), QStringLiteral("c:capture_2"));

    EXPECT_EQ(value("Matrix\\Destinations\\0", "Chns"), QStringLiteral("1-2"));
    EXPECT_EQ(value("Matrix\\Destinations\\0", "ChnId"), QStringLiteral("10"));
    EXPECT_EQ(value("Matrix\\Destinations\\1", "Name"), QStringLiteral("mix"));
    EXPECT_EQ(value("Matrix\\Destinations\\1", "Chns"), QStringLiteral("3")); // user numbers go on
    EXPECT_EQ(value("Matrix\\Destinations\\1", "ChnId"), QStringLiteral("40"));
    EXPECT_FALSE(doc.SectionExists(QStringLiteral("Matrix\\Destinations\\2")));
}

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
